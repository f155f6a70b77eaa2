#!/usr/bin/env python3
"""The batched-build guard on planted sources: each kind of name a source keeps
to itself is caught when another source of the same target has it too, and
names that cannot meet are let be.

Usage: check_file_local_names_test.py PATH-TO-check-file-local-names
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# Each case: its sources ("<target>/<file>": text; a header is included by
# the sources, not listed) and the names the check must report, no others.
CASES = [
    ("the same function in two anonymous namespaces",
     {"t/a.cpp": "namespace { int Helper() { return 1; } }",
      "t/b.cpp": "namespace { int Helper() { return 2; } }"},
     {"Helper"}),
    ("static variables of one name in a named namespace",
     {"t/a.cpp": "namespace app { static int kCount = 1; }",
      "t/b.cpp": "namespace app { static int kCount = 2; }"},
     {"app::kCount"}),
    ("const and constexpr variables at named-namespace scope",
     {"t/a.cpp": "namespace app { const int kLimit = 4; }",
      "t/b.cpp": "namespace app { constexpr double kLimit = 2.5; }"},
     {"app::kLimit"}),
    ("a const pointer to const, with a template argument list before it",
     {"t/a.cpp": "namespace app { const char* const kName = \"a\"; const std::array<int, 2> kPair{1, 2}; }",
      "t/b.cpp": "namespace app { constexpr const char* kName = \"b\"; const std::array<int, 2> kPair = {3, 4}; }"},
     {"app::kName", "app::kPair"}),
    ("a file-local function beside one the target defines for all",
     {"t/a.cpp": "namespace app { void Draw(int) {} }",
      "t/b.cpp": "namespace app { namespace { void Draw(double) {} } }"},
     {"app::Draw"}),
    ("a file-local constant beside one a header declares extern",
     {"t/Settings.h": "namespace app { extern const char* const kKey; }",
      "t/a.cpp": "#include \"Settings.h\"\nnamespace app { const char* const kKey = \"x\"; }",
      "t/b.cpp": "namespace app {\nnamespace {\nconstexpr const char* kKey = \"x\";\n}\n}"},
     {"app::kKey"}),
    ("enumerators of enums without a name, in anonymous and named namespaces",
     {"t/a.cpp": "namespace { enum { kRed, kGreen = 3 }; }\nnamespace app { enum { kSize = sizeof(int), kEnd }; }",
      "t/b.cpp": "namespace { enum { kBlue, kGreen }; }\nnamespace app { enum : int { kSize = 8 }; }"},
     {"kGreen", "app::kSize"}),
    ("an enumerator of a file-local enum beside a static variable",
     {"t/a.cpp": "namespace { enum Mode { kIdle, kBusy }; }",
      "t/b.cpp": "static int kBusy = 0;"},
     {"kBusy"}),
    # Names that do not meet.
    ("two unrelated enums without a name",
     {"t/a.cpp": "namespace { enum { kA = 1 }; }\nnamespace app { enum { kFirst }; }",
      "t/b.cpp": "namespace { enum { kB = 2 }; }\nnamespace app { enum { kSecond }; }"},
     set()),
    ("scoped enumerators of one name",
     {"t/a.cpp": "namespace { enum class Mode { kOn, kOff }; }",
      "t/b.cpp": "namespace { enum class State { kOn }; }"},
     set()),
    ("a pointer to const, which is not const itself, beside its extern declaration",
     {"t/a.cpp": "namespace app { const char* kTitle = \"a\"; }",
      "t/b.cpp": "namespace app { extern const char* kTitle; }"},
     set()),
    ("a constant a header declares extern, defined in one source and used in another",
     {"t/Shared.h": "namespace app { extern const int kShared; }",
      "t/a.cpp": "#include \"Shared.h\"\nnamespace app { const int kShared = 3; }",
      "t/b.cpp": "#include \"Shared.h\"\nnamespace app { int Twice() { return 2 * kShared; } }"},
     set()),
    ("one name in the anonymous namespaces of two namespaces",
     {"t/a.cpp": "namespace a { namespace { int F() { return 1; } } }",
      "t/b.cpp": "namespace b { namespace { int F() { return 2; } } }"},
     set()),
    ("one name in two targets",
     {"t/a.cpp": "static int kCount = 1;", "u/b.cpp": "static int kCount = 2;"},
     set()),
    ("the same using-declaration in two sources",
     {"t/a.cpp": "namespace { using std::string; }", "t/b.cpp": "namespace { using std::string; }"},
     set()),
    ("constexpr functions and members defined out of their class",
     {"t/a.cpp": "namespace app { constexpr int Twice(int x) { return 2 * x; } int Form::Width() const { return 1; } }",
      "t/b.cpp": "namespace app { namespace { int Width() { return 2; } } }"},
     set()),
]


def run_check(folder, files):
    listing = os.path.join(folder, "sources.txt")
    with open(listing, "w") as out:
        for name, text in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as source:
                source.write(text + "\n")
            if name.endswith(".cpp"):
                out.write(f"{name.split('/')[0]} {path}\n")
    return subprocess.run([sys.executable, CHECK, listing], capture_output=True, text=True)


class CheckFileLocalNames(unittest.TestCase):
    def test_planted_names(self):
        for what, files, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                run = run_check(folder, files)
                reported = set(re.findall(r"^\w+: file-local name (\S+) is defined in", run.stdout, re.MULTILINE))
                self.assertEqual(reported, expected, run.stdout + run.stderr)
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout + run.stderr)

    def test_a_clash_names_each_source_and_line(self):
        with tempfile.TemporaryDirectory() as folder:
            run = run_check(folder, {"t/a.cpp": "namespace app { void Draw() {} }",
                                     "t/b.cpp": "namespace app {\nnamespace {\nvoid Draw() {}\n}\n}"})
            self.assertIn(f"{folder}/t/a.cpp:1 (for all the target)", run.stdout)
            self.assertIn(f"{folder}/t/b.cpp:3\n", run.stdout)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
