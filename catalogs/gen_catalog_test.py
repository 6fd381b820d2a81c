#!/usr/bin/env python3
"""The catalog generator refuses every kind of broken data file.

    gen_catalog_test.py path/to/gen_catalog.py

Each row of BAD is one data file that breaks one rule: the generator must
exit non-zero, name the file and the line, say what is wrong, and write no
output. The rows of GOOD must pass.
"""

import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

GENERATOR = None
# Every run gets a directory of its own below this one, removed at exit.
WORK = tempfile.TemporaryDirectory(prefix="gen_catalog_test.")

# A small English reference for group 91; translations below are checked
# against it (line numbers: the held list is line 1, text n is on line n + 1).
ENGLISH_91 = """held: 1-4, 8, 59
1\tJob information in directory %*s is invalid.
2\tStatus returned=0x%x.
3\tWaiting for grid job to complete...
4\tStarting grid job %.*s (ID %.*s) after %d tries
8\tCannot locate Zel Application Server %s using search string %s.
59\tGrid job "%*s" not found in directory "%*s".
"""

TRANSLATION_91 = """held: 1-4, 8, 59
1\tInformazioni sul job nella directory %*s non valide.
2\tStato restituito=0x%x.
3\tIn attesa del completamento del job...
4\tAvvio del job %.*s (ID %.*s) dopo %d tentativi
8\tServer %s non trovato con la stringa %s.
59\tJob "%*s" non trovato nella directory "%*s".
"""


def with_line(text: str, number: int, replacement: str | None) -> str:
    """text with the line of message `number` replaced (or removed when None)."""
    lines = []
    for line in text.splitlines(keepends=True):
        if line.split("\t", 1)[0] == str(number):
            if replacement is not None:
                lines.append(f"{number}\t{replacement}\n")
        else:
            lines.append(line)
    return "".join(lines)


# (what is broken, library, data file (bytes or text), English file or None,
#  line the fault is reported on, words of the message)
BAD = [
    ("a held number without a text", "lexait", with_line(TRANSLATION_91, 3, None), ENGLISH_91,
     1, "held number 3 has no text"),
    ("a text for a number not held", "lexait", TRANSLATION_91.replace("1-4, 8", "1-4"), ENGLISH_91,
     6, "number 8, which the held list does not declare"),
    ("a duplicate", "lexait", TRANSLATION_91.replace("3\tIn", "2\tStato=0x%x.\n3\tIn"), ENGLISH_91,
     4, "a second text for number 2"),
    ("numbers out of order", "lexait",
     "held: 1-2\n2\tStato restituito=0x%x.\n1\tDirectory %*s non valida.\n", ENGLISH_91,
     3, "number 1 after 2: numbers must ascend"),
    ("a conversion of another kind", "lexait", with_line(TRANSLATION_91, 1, "Directory %s non valida."),
     ENGLISH_91, 2, "conversions %s differ from the English text's %*s"),
    ("conversions in another order", "lexait",
     with_line(TRANSLATION_91, 4, "Dopo %d tentativi: avvio del job %.*s (ID %.*s)"), ENGLISH_91,
     5, "differ from the English text's %.*s, %.*s, %d"),
    ("a conversion missing", "lexait", with_line(TRANSLATION_91, 2, "Stato restituito."), ENGLISH_91,
     3, "conversions none differ"),
    ("a conversion too many", "lexait", with_line(TRANSLATION_91, 3, "In attesa del job %*s..."),
     ENGLISH_91, 4, "conversions %*s differ from the English text's none"),
    ("a precision where English has a width", "lexait",
     with_line(TRANSLATION_91, 1, "Directory %.*s non valida."), ENGLISH_91, 2, "differ"),
    ("positional conversions outside the two allowed texts", "lexait",
     with_line(TRANSLATION_91, 8, "Stringa %2$s, server %1$s."), ENGLISH_91,
     6, "positional conversions are allowed only in"),
    ("the allowed positional text in another library of the group", "lexazt",
     with_line(TRANSLATION_91, 59, "目錄 \"%4$*3$s\" 中沒有作業 \"%2$*1$s\"。"), ENGLISH_91,
     7, "positional conversions are allowed only in"),
    ("an allowed positional text naming one argument twice", "lexazh",
     with_line(TRANSLATION_91, 8, "使用 %2$s 找不到 %2$s。"), ENGLISH_91,
     6, "do not use the English text's arguments"),
    ("an allowed positional text with a length from the wrong argument", "lexazh",
     with_line(TRANSLATION_91, 59, "在目录 \"%4$*1$s\" 中找不到作业 \"%2$*3$s\"。"), ENGLISH_91,
     7, "do not use the English text's arguments"),
    ("an allowed positional text that mixes plain and positional", "lexazh",
     with_line(TRANSLATION_91, 8, "使用 %2$s 找不到 %s。"), ENGLISH_91,
     6, "mixes positional and plain"),
    ("a positional width with a plain value", "lexazh",
     with_line(TRANSLATION_91, 59, "在目录 \"%*3$s\" 中找不到作业 \"%2$*1$s\"。"), ENGLISH_91,
     7, "mixes positional and plain"),
    ("a trailing blank", "lexaen", with_line(ENGLISH_91, 3, "Waiting for grid job to complete... "), None,
     4, "ends in a blank"),
    ("a trailing ideographic blank", "lexaja", with_line(TRANSLATION_91, 3, "待機しています。\u3000"), ENGLISH_91,
     4, "ends in a blank"),
    ("a tab inside a text", "lexaen", with_line(ENGLISH_91, 3, "Waiting for\tgrid job"), None,
     4, "holds a tab"),
    ("a line break (CRLF line ends)", "lexaen", ENGLISH_91.replace("\n", "\r\n"), None,
     2, "holds a line break"),
    ("a line separator inside a text", "lexait", with_line(TRANSLATION_91, 3, "In attesa\u2028del job"),
     ENGLISH_91, 4, "holds a line break"),
    ("a control character inside a text", "lexaen", with_line(ENGLISH_91, 3, "Waiting\x07"), None,
     4, "control character U+0007"),
    ("an empty text", "lexaen", with_line(ENGLISH_91, 3, ""), None, 4, "empty text"),
    ("a translated text identical to its English text", "lexait",
     with_line(TRANSLATION_91, 2, "Status returned=0x%x."), ENGLISH_91, 3, "identical to the English text"),
    ("a text above the group 91 highest number", "lexaen", ENGLISH_91 + "100\tToo far.\n", None,
     8, "number 100 is above the catalog's highest, 99"),
    ("a held number above the group 92 highest number", "lexben", "held: 1, 134\n1\tOne.\n134\tToo far.\n",
     None, 1, "held number 134 is above the catalog's highest, 133"),
    ("the header written as a message", "lexaen", "held: 1\n0\tname: mine\n1\tOne.\n", None,
     2, "number 0 is the header"),
    ("the header in the held list", "lexaen", "held: 0-1\n1\tOne.\n", None, 1, "number 0 is the header"),
    ("a held list that does not ascend", "lexaen", "held: 3, 1-2\n1\tOne.\n2\tTwo.\n3\tThree.\n", None,
     1, "ascending order"),
    ("a held entry that is no number", "lexaen", "held: 1, two\n1\tOne.\n", None, 1, "neither a number"),
    ("no held list", "lexaen", "1\tOne.\n", None, 1, "a message before the held list"),
    ("two held lists", "lexaen", "held: 1\nheld: 1\n1\tOne.\n", None, 2, "a second held list"),
    ("a line that is no message", "lexaen", "held: 1\n1 One.\n", None, 2, "expected 'number<TAB>text'"),
    ("a conversion the formatter does not know", "lexaen", "held: 1\n1\tOne %q.\n", None,
     2, "unknown conversion"),
    ("a positional conversion in English", "lexaen", "held: 1\n1\tOne %1$s.\n", None,
     2, "no positional conversions"),
    ("a translation of a number English lacks", "lexait", "held: 5\n5\tCinque.\n", ENGLISH_91,
     2, "has no English text"),
    ("text that is not UTF-8", "lexait", b"held: 3\n3\tIn attesa \xff\n", ENGLISH_91, 2, "not UTF-8"),
]

GOOD = [
    ("the English reference", "lexaen", ENGLISH_91, None),
    ("a translation", "lexait", TRANSLATION_91, ENGLISH_91),
    ("the allowed positional texts", "lexazh",
     with_line(with_line(TRANSLATION_91, 8, "使用搜索字符串 %2$s 找不到 Zel 应用服务器 %1$s 的元数据。"), 59,
               "在目录 \"%4$*3$s\" 中找不到网格作业 \"%2$*1$s\"。"), ENGLISH_91),
    ("a library that holds only its header", "lexbfr", "# French\nheld:\n",
     "held: 1\n1\tOne.\n"),
    ("a literal percent sign", "lexaen", "held: 1\n1\tDone: 100%% of %*s.\n", None),
]


def write(directory: str, name: str, content) -> str:
    path = os.path.join(directory, name)
    with open(path, "wb") as file:
        file.write(content if isinstance(content, bytes) else content.encode("utf-8"))
    return path


def run_generator(library: str, data, english, source_date_epoch=None):
    directory = tempfile.mkdtemp(dir=WORK.name)
    data_path = write(directory, f"{library}.txt", data)
    command = [sys.executable, GENERATOR, "--library", library, "--data", data_path,
               "--output", os.path.join(directory, "out.cpp")]
    if english is not None:
        command += ["--english", write(directory, "english.txt", english)]
    environment = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    if source_date_epoch is not None:
        environment["SOURCE_DATE_EPOCH"] = source_date_epoch
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    return result, data_path, os.path.join(directory, "out.cpp")


def stamped_time(output: str) -> int:
    with open(output, encoding="utf-8") as file:
        found = re.search(r"makeBuildStamp\(kCatalogName, (\d+)u\)", file.read())
    return int(found[1]) if found else -1


class GeneratorRules(unittest.TestCase):
    def test_refuses_each_broken_rule(self):
        for what, library, data, english, line, message in BAD:
            with self.subTest(what):
                result, data_path, output = run_generator(library, data, english)
                self.assertNotEqual(result.returncode, 0, "accepted")
                self.assertIn(f"{data_path}:{line}: ", result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(output), "wrote tables despite the fault")

    def test_accepts_good_data(self):
        for what, library, data, english in GOOD:
            with self.subTest(what):
                result, _, output = run_generator(library, data, english)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.exists(output))

    def test_names_every_fault_of_a_file(self):
        data = with_line(with_line(TRANSLATION_91, 1, "Directory %s."), 3, "In attesa ")
        result, data_path, _ = run_generator("lexait", data, ENGLISH_91)
        self.assertIn(f"{data_path}:2: ", result.stderr)
        self.assertIn(f"{data_path}:4: ", result.stderr)

    def test_derives_signatures_and_ranges(self):
        result, _, output = run_generator("lexaen", ENGLISH_91, None)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="utf-8") as file:
            source = file.read()
        for expected in ('"fs*fs*i"', '"ss"', '"fsfs"', '"i"', "{0, 4, 0},", "{8, 8, 5},",
                         "{59, 59, 6},", "{2049, 2049, -1},",
                         'u"name: qxmjixo, lang: en, group#:    91, Msg Cnt: 99"',
                         'MessageCatalog* lexaen(void* owner, QxContext* context)'):
            self.assertIn(expected, source)


class BuildTime(unittest.TestCase):
    def test_is_when_the_tables_are_made(self):
        before = int(time.time())
        result, _, output = run_generator("lexaen", ENGLISH_91, None)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(before <= stamped_time(output) <= int(time.time()))

    def test_is_source_date_epoch_when_set(self):
        result, _, output = run_generator("lexaen", ENGLISH_91, None, "1234567890")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stamped_time(output), 1234567890)

    def test_refuses_a_source_date_epoch_that_is_no_time(self):
        for given in ("yesterday", "-5", "1e9"):
            with self.subTest(given):
                result, _, output = run_generator("lexaen", ENGLISH_91, None, given)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("SOURCE_DATE_EPOCH", result.stderr)
                self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
