#!/usr/bin/env python3
"""scripts/answer-requests, as scripts/run starts it beside the game: the
answers to the game's requests, each read from the answer pipe as the game
reads it."""
import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'answer-requests')
HELP = 'http://127.0.0.1:8123/help'


class AnswerRequestsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, True)
        # The desktop's opener: writes what it was given.
        self.opened = os.path.join(self.folder, 'opened')
        bin_folder = os.path.join(self.folder, 'bin')
        os.mkdir(bin_folder)
        self.write(os.path.join(bin_folder, 'xdg-open'), f'#!/bin/sh\nprintf "%s\\n" "$*" >>{self.opened}\n')
        # The game program of a test run: writes its options, ends with 3.
        self.game = os.path.join(self.folder, 'game')
        self.options = os.path.join(self.folder, 'options')
        self.write(self.game, f'#!/bin/sh\nhead -n 2 >{self.options}\nexit 3\n')
        self.path = bin_folder + os.pathsep + os.environ.get('PATH', '')

    @staticmethod
    def write(path, text):
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, 0o755)

    def start(self, helpurl=None, path=None):
        """The script with its answer pipe open for reading, as the game holds it."""
        pipe = os.path.join(self.folder, 'answers')
        os.mkfifo(pipe)
        answers = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, answers)
        # The pipe's other writer, as scripts/run's feeder of the options
        # holds it: between two answers the game reads no end.
        holder = os.open(pipe, os.O_WRONLY)
        self.addCleanup(os.close, holder)
        arguments = [SCRIPT, pipe, self.game, '-edition demo', 'cafe']
        if helpurl:
            arguments.append(helpurl)
        script = subprocess.Popen(arguments, stdin=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  env=dict(os.environ, PATH=path or self.path))
        self.addCleanup(lambda: script.poll() is not None or script.kill())
        return script, answers

    @staticmethod
    def ask(script, answers, line):
        script.stdin.write(line + '\n')
        script.stdin.flush()
        readable, _, _ = select.select([answers], [], [], 10)
        return os.read(answers, 4096).decode() if readable else '(no answer)'

    def end(self, script):
        script.stdin.close()
        self.assertEqual(script.wait(10), 0)
        told = script.stderr.read()
        script.stderr.close()
        return told

    def test_help_opens_the_servers_help_page_and_is_answered_at_once(self):
        script, answers = self.start(HELP)
        began = time.monotonic()
        self.assertEqual(self.ask(script, answers, '<OpenHelpCMS'), '<OK\n')
        self.assertLess(time.monotonic() - began, 2)
        told = self.end(script)
        for _ in range(100):
            if os.path.exists(self.opened):
                break
            time.sleep(0.05)
        with open(self.opened) as f:
            self.assertEqual(f.read(), HELP + '\n')
        self.assertIn(HELP, told)

    def test_help_without_the_servers_or_an_opener_is_answered_all_the_same(self):
        script, answers = self.start()
        self.assertEqual(self.ask(script, answers, '<OpenHelpCMS'), '<OK\n')
        self.assertIn('no help page without the servers', self.end(script))
        self.assertFalse(os.path.exists(self.opened))

        os.remove(os.path.join(self.folder, 'answers'))
        # A PATH with only what the script itself needs, no opener.
        tools = os.path.join(self.folder, 'tools')
        os.mkdir(tools)
        for tool in ('bash', 'realpath', 'mktemp', 'mkfifo', 'cat', 'rm', 'sleep', 'setsid'):
            found = shutil.which(tool)
            if found:
                os.symlink(found, os.path.join(tools, tool))
        script, answers = self.start(HELP, path=tools)
        self.assertEqual(self.ask(script, answers, '<OpenHelpCMS'), '<OK\n')
        self.assertIn('no program opens web addresses here (xdg-open)', self.end(script))

    def test_the_performance_test_starts_only_the_game_and_tells_its_end(self):
        script, answers = self.start(HELP)
        self.assertEqual(self.ask(script, answers, '<IsProcessFinished;benchmark'), '<ERROR;no process benchmark\n')
        self.assertEqual(self.ask(script, answers, '<Execute;benchmark;/bin/sh;-c true'),
                         '<ERROR;cannot start benchmark\n')
        self.assertEqual(self.ask(script, answers, f'<Execute;benchmark;{self.game};-fps 40'), '<OK\n')
        answer = ''
        for _ in range(200):
            answer = self.ask(script, answers, '<IsProcessFinished;benchmark')
            if answer != '<OK;0;-1\n':
                break
            time.sleep(0.05)
        self.assertEqual(answer, '<OK;1;3\n')
        with open(self.options) as f:
            self.assertEqual(f.read(), '<OK;-edition demo -fps 40\n<OK;cafe\n')
        self.end(script)


if __name__ == '__main__':
    unittest.main()
