"""menus_test.py — the settings and controls menus as a player meets them, reached from the
browser's tabs with real clicks and keys: a volume change left without "Apply changes" is not
saved, one applied is; a key rebound in the controls menu is in config.ini at once, and Reset
puts the default back. The window is 800 x 600, where the menus' layout is fixed."""

import os
import re
import subprocess
import sys
import time
import unittest

import harness
import xsession

BUILD = harness.build_dir()
CLIENT = os.path.join(BUILD, "delvora")
W, H = 800, 600
# Places in the 800 x 600 layout: the tabs, the volume slider's low end, the panel, the chat
# binding's key button and, once rebound, its Reset button.
SERVERS, SETTINGS, CONTROLS = (140, 17), (240, 17), (340, 17)
VOLUME_LOW = (492, 162)
PANEL = (400, 300)
APPLY_AFTER_SCROLL = (394, 458)
CHAT_KEY, CHAT_RESET = (566, 246), (513, 246)


class MenusTest(unittest.TestCase):
    def setUp(self):
        self.x = xsession.XServer(W, H)
        self.work = xsession.run_dir(BUILD)
        self.client = subprocess.Popen([CLIENT], cwd=self.work, env=dict(self.x.env, ALSOFT_DRIVERS="null"),
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.lines = xsession.Lines(self.client.stdout)
        window = self.x.find_window("Delvora")

        self.x.focus(window)
        # The background drifts; the browser is up once its current tab shows in yellow.
        def browser_shown():
            pixel = xsession.read_screen(self.x.env)[2]
            return sum(1 for y in range(5, 30) for x in range(110, 190)
                       if pixel(x, y)[0] > 200 and pixel(x, y)[1] > 200 and pixel(x, y)[2] < 90) > 20
        xsession.wait_for(browser_shown, 30, "the browser's yellow Servers tab")

    def tearDown(self):
        if self.client.poll() is None:
            self.client.kill()
            self.client.wait()
        self.x.close()
        xsession.cleanup(self.work)

    def click(self, at):
        # Held over a few frames, as a finger would hold it.
        self.x.xdotool("mousemove", *at)
        time.sleep(0.2)
        self.x.xdotool("mousedown", 1)
        time.sleep(0.15)
        self.x.xdotool("mouseup", 1)
        time.sleep(0.3)

    def setting(self, key):
        with open(os.path.join(self.work, "config.ini")) as f:
            found = re.search(r"^%s\s*=\s*(\S+)" % re.escape(key), f.read(), re.M)
        return found.group(1) if found else None

    def test_volume_is_saved_only_by_apply_changes(self):
        before = self.setting("vol")
        self.click(SETTINGS)
        self.click(VOLUME_LOW)
        self.click(SERVERS)  # left without applying
        self.assertEqual(self.setting("vol"), before, "a change left unapplied is not saved")

        self.click(SETTINGS)
        self.click(VOLUME_LOW)
        self.x.xdotool("mousemove", *PANEL)
        for _ in range(10):
            self.x.xdotool("click", 5)  # the wheel, down to "Apply changes"
            time.sleep(0.05)
        time.sleep(0.3)
        self.click(APPLY_AFTER_SCROLL)
        xsession.wait_for(lambda: self.setting("vol") not in (None, before), 10, "the applied volume in config.ini")
        self.assertLess(int(self.setting("vol")), 5)

    def test_a_rebound_key_is_saved_at_once_and_reset_restores_it(self):
        default = self.setting("chat_global")
        self.click(CONTROLS)
        self.click(CHAT_KEY)
        self.x.xdotool("key", "g")
        xsession.wait_for(lambda: self.setting("chat_global") == "71", 10, "G (71) as the chat key in config.ini")
        self.click(CHAT_RESET)
        xsession.wait_for(lambda: self.setting("chat_global") == (default or "84"), 10, "T back after Reset")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
