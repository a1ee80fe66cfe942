#!/usr/bin/env python3
"""The layer check on small generated trees: what it accepts and what it names."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers')


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as f:
        f.write(text)


def run(root):
    result = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def tree(self, low_include='', top_deps='fm_low'):
        root = tempfile.mkdtemp()
        write(root, 'engine/low/CMakeLists.txt', 'fm_add_library(fm_low DEPS fm_base)\n')
        write(root, 'engine/low/core/Low.h', '#pragma once\n#include "engine/base/Base.h"\n' + low_include)
        write(root, 'engine/base/CMakeLists.txt', '# the bottom\nfm_add_library(fm_base)\n')
        write(root, 'engine/base/Base.h', '#pragma once\n#include <vector>\n#include "Local.h"\n')
        write(root, 'engine/top/CMakeLists.txt', f'fm_add_library(fm_top\n  DEPS {top_deps} LIBS Threads::Threads)\n')
        write(root, 'engine/top/Top.cpp', '#include "engine/low/core/Low.h"\n#include "engine/base/Base.h"\n')
        # A folder with a library of its own is not part of the one above it.
        write(root, 'engine/top/inner/CMakeLists.txt', 'fm_add_library(fm_inner DEPS fm_top)\n')
        write(root, 'engine/top/inner/Inner.cpp', '#include "engine/top/Top.h"\n')
        write(root, 'engine/top/Top.h', '#pragma once\n')
        return root

    def test_includes_within_the_declared_closure_pass(self):
        code, out = run(self.tree())
        self.assertEqual((code, out), (0, ''))

    def test_an_upward_include_is_named_with_its_file(self):
        code, out = run(self.tree(low_include='#include "engine/top/Top.h"\n'))
        self.assertEqual(code, 1)
        self.assertIn('engine/low/core/Low.h: includes "engine/top/Top.h" of fm_top, which fm_low does not depend on',
                      out)

    def test_an_undeclared_sideways_include_fails(self):
        code, out = run(self.tree(top_deps='fm_inner_missing'))
        self.assertEqual(code, 1)
        self.assertIn('fm_top depends on unknown library fm_inner_missing', out)
        self.assertIn('engine/top/Top.cpp: includes "engine/low/core/Low.h" of fm_low', out)

    def test_a_dependency_cycle_fails(self):
        root = self.tree()
        write(root, 'engine/base/CMakeLists.txt', 'fm_add_library(fm_base DEPS fm_top)\n')
        code, out = run(root)
        self.assertEqual(code, 1)
        self.assertIn('dependency cycle:', out)


if __name__ == '__main__':
    unittest.main()
