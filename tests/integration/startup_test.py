"""startup_test.py — the client's command line and start-up failures, end to end."""

import glob
import os
import sys
import unittest

import harness

BUILD = harness.build_dir()


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.work = None

    def tearDown(self):
        if self.work:
            harness.remove_workdir(self.work)

    def test_help_prints_usage_without_config_or_display(self):
        self.work = harness.make_workdir(BUILD, config=False)
        env = {"DISPLAY": ""}
        status, out = harness.run_client(BUILD, ["--help"], self.work, env=env)
        self.assertEqual(status, 0, out)
        self.assertIn("Usage: client                     [server browser]", out)
        self.assertIn("       client -vxp://<ip>:<port>  [custom address]", out)
        # the folders exist and the day's log holds the same lines in the file format
        for folder in ("logs", "cache", "screenshots", "vxl"):
            self.assertTrue(os.path.isdir(os.path.join(self.work, folder)), folder)
        logs = glob.glob(os.path.join(self.work, "logs", "*.log"))
        self.assertEqual(len(logs), 1)
        self.assertRegex(os.path.basename(logs[0]), r"^\d\d-\d\d-\d{4}\.log$")
        with open(logs[0]) as f:
            text = f.read()
        self.assertRegex(text, r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d INFO  main:\d+: Usage: client ")

    def test_log_file_is_appended_across_runs(self):
        self.work = harness.make_workdir(BUILD, config=False)
        for _ in range(2):
            status, _ = harness.run_client(BUILD, ["--help"], self.work, env={"DISPLAY": ""})
            self.assertEqual(status, 0)
        (log,) = glob.glob(os.path.join(self.work, "logs", "*.log"))
        with open(log) as f:
            self.assertEqual(f.read().count("Usage: client "), 2)

    def test_missing_config_is_fatal(self):
        self.work = harness.make_workdir(BUILD, config=False)
        status, out = harness.run_client(BUILD, [], self.work)
        self.assertEqual(status, 1, out)
        self.assertIn("Game started!", out)
        self.assertRegex(out, r"FATAL [a-z_]+:\d+: ERROR: failed to open 'config.ini', exiting")

    def test_bad_address_fails_before_any_network_activity(self):
        self.work = harness.make_workdir(BUILD)
        for arg in ("-foo", "vxp://127.0.0.1:1"):  # the second loses its first character
            status, out = harness.run_client(BUILD, [arg], self.work)
            self.assertEqual(status, 1, out)
            self.assertRegex(out, r"ERROR main:\d+: Error: Connection failed \(use --help for instructions\)")
            self.assertNotIn("Connecting to", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
