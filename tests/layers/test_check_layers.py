"""The layer check against small trees: what it lets through and what it refuses."""

import importlib.util
import pathlib
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# A header in each folder the check knows, named after the folder.
HEADERS = {folder: folder.replace("/", "_") + ".h" for folder in check_layers.MAY_INCLUDE}


class LayerCheck(unittest.TestCase):
    def tree(self, files):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        for folder, header in HEADERS.items():
            (root / folder).mkdir(parents=True, exist_ok=True)
            (root / folder / header).write_text("#pragma once\n")
        for path, text in files.items():
            (root / path).write_text(text)
        return root

    def test_includes_by_direction(self):
        cases = [
            # (including file, included header, refused)
            ("app/Form.cpp", HEADERS["views"], False),
            ("app/Form.cpp", HEADERS[check_layers.CORE], False),
            ("views/Chart.cpp", HEADERS["controller"], False),
            ("views/Chart.cpp", HEADERS["app"], True),
            ("views/History.cpp", HEADERS["records"], False),
            ("records/Record.cpp", HEADERS["views"], True),
            ("controller/Link.cpp", HEADERS["detector"], True),
            ("detector/Frame.h", HEADERS["controller"], True),
            ("platform/core/Port.cpp", HEADERS["platform/qt"], True),
            ("app/Form.cpp", HEADERS["platform/qt"], True),
            ("app/Kyrno.cpp", HEADERS["platform/qt"], False),
            ("app/Form.cpp", HEADERS["sim"], True),
            # A header of no folder of ours (a library's) is no concern of the check.
            ("controller/Link.cpp", "gtest/gtest.h", False),
        ]
        for path, header, refused in cases:
            with self.subTest(path=path, header=header):
                root = self.tree({path: f'#include "{header}"\n'})
                self.assertEqual(bool(check_layers.faults(root)), refused)

    def test_a_header_name_held_by_two_folders_is_refused(self):
        root = self.tree({"views/Shared.h": "", "records/Shared.h": ""})
        self.assertEqual(check_layers.faults(root), ["Shared.h is held by records and views"])

    def test_a_generated_header_belongs_to_the_folder_of_its_template(self):
        root = self.tree({"about/Version.h.in": "", "controller/Link.cpp": '#include "Version.h"\n'})
        self.assertTrue(check_layers.faults(root))

    def test_the_tree_itself_passes(self):
        self.assertEqual(check_layers.faults(SCRIPT.parents[1]), [])


if __name__ == "__main__":
    unittest.main()
