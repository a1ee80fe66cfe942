#!/usr/bin/env python3
"""The suite runner: more runs only when the leak checker itself crashed."""
import os
import shutil
import subprocess
import tempfile
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'cmake', 'RunSuite.sh')

TRACER = 'Tracer caught signal 11: addr=0x37b8\\n==1==LeakSanitizer has encountered a fatal error.\\n'


class RunSuiteTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def program(self, runs):
        """A program whose n-th run prints runs[n]'s text and ends with its status."""
        path = os.path.join(self.folder, 'program')
        cases = ''.join('  %d) printf "%s"; exit %d ;;\n' % (i, text, status) for i, (text, status) in enumerate(runs))
        with open(path, 'w') as f:
            f.write('#!/bin/bash\n'
                    'count="%s/count"\n'
                    'n=$(cat "$count" 2>/dev/null || echo 0)\n'
                    'echo $((n + 1)) > "$count"\n'
                    'echo "run $n: $*"\n'
                    'echo "lsan: ${LSAN_OPTIONS:-}"\n'
                    'case $n in\n%s  *) exit 99 ;;\nesac\n' % (self.folder, cases))
        os.chmod(path, 0o755)
        return path

    def run_suite(self, runs):
        env = dict(os.environ, TMPDIR=self.folder)
        result = subprocess.run(['bash', RUNNER, self.program(runs), '--gtest_filter=Suite.*'],
                                capture_output=True, text=True, env=env)
        return result.returncode, result.stdout

    def test_results(self):
        cases = [
            ('a pass runs once', [('ok\\n', 0)], 0, 1),
            ('a failure stands', [('[  FAILED  ] Suite.Test\\n', 1)], 1, 1),
            ('a leak found stands', [('ERROR: LeakSanitizer: detected memory leaks\\n', 23)], 23, 1),
            ('a crashed tracer runs again', [(TRACER, 1), ('ok\\n', 0)], 0, 2),
            ('the second run counts', [(TRACER, 1), ('[  FAILED  ] Suite.Test\\n', 1)], 1, 2),
            ('the third run counts', [(TRACER, 1), (TRACER, 1), ('ok\\n', 0)], 0, 3),
            ('three crashes: checked without thread-local storage', [(TRACER, 1)] * 3 + [('ok\\n', 0)], 0, 4),
            ('a leak found without thread-local storage stands',
             [(TRACER, 1)] * 3 + [('ERROR: LeakSanitizer: detected memory leaks\\n', 23)], 23, 4),
            ('a fourth crash stands', [(TRACER, 1)] * 4, 1, 4),
        ]
        for what, runs, status, count in cases:
            with self.subTest(what):
                try:
                    os.remove(os.path.join(self.folder, 'count'))
                except FileNotFoundError:
                    pass
                code, out = self.run_suite(runs)
                self.assertEqual(code, status, out)
                self.assertEqual(out.count('run '), count, out)
                self.assertIn('run 0: --gtest_filter=Suite.*', out)
                # Only the run after three crashes skips thread-local storage,
                # with the suppressions of what only it holds.
                self.assertEqual('use_tls=0:suppressions=' in out, count == 4, out)
                if count == 4:
                    self.assertTrue(os.path.isfile(out.split('suppressions=')[1].split()[0]), out)
                # Nothing is left in the test's folder but the program's own files.
                self.assertEqual(sorted(os.listdir(self.folder)), ['count', 'program'])


if __name__ == '__main__':
    unittest.main()
