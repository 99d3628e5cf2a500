"""The roster's table of host variables: every token a module reads is
labelled, nothing unread is, and the table the build writes holds the labels.
Broken rosters are copies of the real one with one thing changed, written to
a scratch folder this test makes and removes."""
import copy
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import roster  # noqa: E402

with open(roster.PATH, encoding="utf-8") as f:
    REAL = json.load(f)


def reader_of(token):
    return next(m for m in REAL["modules"] if token in m["reads"])


class HostVariables(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="vxr-roster-")
        self.addCleanup(self.scratch.cleanup)

    def write(self, change):
        data = copy.deepcopy(REAL)
        change(data)
        path = os.path.join(self.scratch.name, "roster.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f)
        return path

    def test_every_token_a_module_reads_has_its_label(self):
        labels = roster.host_variables()
        read = {t for m in roster.modules() for t in m.reads}
        self.assertEqual(set(labels), read)
        self.assertEqual(labels[240], "engine-4 speed")
        self.assertEqual(labels[170], "engine-2 speed")
        self.assertIn(f'{{241, "{labels[241]}"}},', roster.host_variables_cpp())

    def test_a_table_that_does_not_match_the_modules_is_refused(self):
        labels = lambda d: d["host_variables"]["labels"]  # noqa: E731
        rows = [
            ("a token read but not labelled", lambda d: labels(d).pop("241"), [reader_of(241)["target"], "241"]),
            ("a token a new module reads", lambda d: d["modules"][0]["reads"].append(999), ["999", "does not label"]),
            ("a label nothing reads", lambda d: labels(d).update({"555": "spare"}), ["555", "no module reads"]),
            ("no table at all", lambda d: d.pop("host_variables"), ["does not label"]),
            ("a token in hex", lambda d: labels(d).update({"0xF0": "x"}), ["'0xF0'", "not a token"]),
            ("a token with a leading zero", lambda d: labels(d).update({"0240": "x"}), ["'0240'", "not a token"]),
            ("a token past 32 bits", lambda d: labels(d).update({"4294967296": "x"}), ["4294967296", "not a token"]),
            ("an empty label", lambda d: labels(d).update({"240": " "}), ["240", "needs a label"]),
            ("a label with a quote", lambda d: labels(d).update({"240": 'say "hi"'}), ["240", "needs a label"]),
            ("a label with a backslash", lambda d: labels(d).update({"240": "a\\b"}), ["240", "needs a label"]),
            ("a label that is not text", lambda d: labels(d).update({"240": 5}), ["240", "needs a label"]),
        ]
        for what, change, words in rows:
            with self.subTest(what):
                with self.assertRaises(ValueError) as caught:
                    roster.host_variables(self.write(change))
                for word in words:
                    self.assertIn(word, str(caught.exception))

    def test_the_build_writes_the_table_only_from_a_good_roster(self):
        out = os.path.join(self.scratch.name, "host_variables.cpp")
        self.assertEqual(roster.main(["roster.py", "host-variables-cpp", out]), 0)
        with open(out, encoding="utf-8") as f:
            text = f.read()
        for token, label in roster.host_variables().items():
            self.assertIn(f'{{{token}, "{label}"}},', text)
        self.assertEqual(roster.main(["roster.py", "host-variables-cpp"]), 2)
        unread = self.write(lambda d: d["host_variables"]["labels"].update({"555": "spare"}))
        refused = os.path.join(self.scratch.name, "refused.cpp")
        self.assertEqual(roster.main(["roster.py", "host-variables-cpp", refused, unread]), 1)
        self.assertFalse(os.path.exists(refused), "nothing written from a roster that fails its check")


if __name__ == "__main__":
    unittest.main()
