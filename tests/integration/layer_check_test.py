# layer_check_test.py — the include check passes on the tree and fails on a planted upward include.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check-layers")


def run(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="layers_")
        for folder in ("src", "server", "master"):
            shutil.copytree(os.path.join(ROOT, folder), os.path.join(self.scratch, folder))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def plant(self, relative, line):
        path = os.path.join(self.scratch, relative)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(line + "\n" + text)

    def test_the_tree_has_no_upward_include(self):
        result = run(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_planted_upward_includes_fail_and_are_named(self):
        cases = [
            ("src/core/log.cpp", '#include "app/app.h"', "src/core/log.cpp:1"),
            ("src/world/map.h", '#include "render/chunk.h"', "src/world/map.h:1"),
            ("src/game/player.cpp", '#  include "net/network.h"', "src/game/player.cpp:1"),
            ("server/server_game.cpp", '#include "render/render.h"', "server/server_game.cpp:1"),
            # The master may include core and net only, not the layers between them.
            ("master/master_list.cpp", '#include "game/player.h"', "master/master_list.cpp:1"),
            ("master/master_http.cpp", '#include "ui/hud.h"', "master/master_http.cpp:1"),
        ]
        for relative, line, where in cases:
            with self.subTest(relative=relative):
                self.plant(relative, line)
                result = run(self.scratch)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(where, result.stdout)
                # Undo, so each case stands alone.
                shutil.copy(os.path.join(ROOT, relative), os.path.join(self.scratch, relative))

    def test_downward_and_same_layer_includes_pass(self):
        self.plant("src/app/app.cpp", '#include "core/log.h"')
        self.plant("src/net/packet.cpp", '#include "net/address.h"')
        self.plant("master/master_list.cpp", '#include "net/address.h"')
        self.plant("master/master_http.cpp", '#include "core/log.h"')
        result = run(self.scratch)
        self.assertEqual(result.returncode, run(ROOT).returncode, result.stdout)

    def test_an_unplaced_folder_fails(self):
        os.makedirs(os.path.join(self.scratch, "src", "extra"))
        result = run(self.scratch)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/extra", result.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
