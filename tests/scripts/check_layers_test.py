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
        write(root, 'engine/inner/CMakeLists.txt', 'fm_add_library(fm_inner DEPS fm_top)\n')
        write(root, 'engine/inner/Inner.cpp', '#include "engine/top/Top.h"\n')
        write(root, 'engine/top/Top.h', '#pragma once\n')
        return root

    def readme(self, root, folders):
        entries = ''.join(f'{i + 1}. `{folder}/` (a library): what it holds\n' for i, folder in enumerate(folders))
        write(root, 'README.md', f'# Tree\n\n## Layout\n\nFrom the bottom up:\n\n{entries}\n## Later\n\n1. `engine/none/`\n')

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

    def test_the_files_named_after_the_dependencies_are_no_libraries(self):
        root = self.tree()
        write(root, 'engine/top/CMakeLists.txt',
              'fm_add_library(fm_top DEPS fm_low\n  ALONE Top.cpp EXCLUDE Old.cpp LIBS Threads::Threads)\n')
        self.assertEqual(run(root), (0, ''))

    def test_a_dependency_cycle_fails(self):
        root = self.tree()
        write(root, 'engine/base/CMakeLists.txt', 'fm_add_library(fm_base DEPS fm_top)\n')
        code, out = run(root)
        self.assertEqual(code, 1)
        self.assertIn('dependency cycle:', out)


    def test_a_library_inside_another_librarys_folder_fails(self):
        root = self.tree()
        write(root, 'engine/top/nested/CMakeLists.txt', 'fm_add_library(fm_nested DEPS fm_top)\n')
        code, out = run(root)
        self.assertEqual(code, 1)
        self.assertIn('engine/top/nested: fm_nested is not in a folder of its own directly under engine/', out)
        self.assertIn('engine/top/nested: fm_nested lies inside the folder of fm_top', out)

    def test_the_readme_layer_list_names_each_library_folder_once(self):
        cases = [
            (['engine/base', 'engine/low', 'engine/top', 'engine/inner'], []),
            (['engine/base', 'engine/low', 'engine/top'],
             ['the layer list does not name the library folder engine/inner/']),
            (['engine/base', 'engine/low', 'engine/top', 'engine/inner', 'engine/gone'],
             ['the layer list names engine/gone/, which is no library folder']),
            (['engine/base', 'engine/low', 'engine/top', 'engine/inner', 'engine/low'],
             ['the layer list names engine/low/ more than once']),
        ]
        for listed, expected in cases:
            with self.subTest(listed=listed):
                root = self.tree()
                self.readme(root, listed)
                code, out = run(root)
                self.assertEqual(code, 1 if expected else 0, out)
                for fault in expected:
                    self.assertIn('README.md: ' + fault, out)


if __name__ == '__main__':
    unittest.main()
