#!/usr/bin/env python3
"""Generates the message tables of one catalog library from its data file.

    gen_catalog.py --library lexazh --data catalogs/data/lexazh.txt \
                   --english catalogs/data/lexaen.txt --output lexazh_data.cpp

The data file (UTF-8) holds comment lines starting with '#', one line
'held: <numbers>' (e.g. 'held: 1-4, 6-7, 9'; may be empty: the header,
number 0, is always held and never written), then one 'number<TAB>text' line
per held number in ascending order.

An English library (language 'en') is the reference of its group: its
argument signatures are derived here from the conversions of its texts. A
translated library is checked against the English file of its group: same
conversions in the same order, so that a caller passes one argument list for
every language.

The tables carry the library's build stamp with the time they were made:
seconds since 1970 UTC, or SOURCE_DATE_EPOCH when it is set (reproducible
builds).

Any broken rule ends the run with a non-zero status and one line per fault,
'file:line: what is wrong', and leaves no output behind.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
import tempfile
import time
import unicodedata
from dataclasses import dataclass, field


@dataclass(frozen=True)
class Group:
    number: int
    catalog: str
    highest: int


GROUPS = {
    "lexa": Group(91, "qxmjixo", 99),
    "lexb": Group(92, "zelmjixo", 133),
}

# The texts that may name their arguments by position, to put them in the
# order that reads naturally in the language. Any other text takes its
# arguments in the English order.
POSITIONAL_ALLOWED = {("lexazh", 8), ("lexazh", 59)}

END_MARKER = (2049, 2049, -1)

SIGNATURE_LETTERS = {"*s": "fs", ".*s": "fs*", "s": "s", "d": "i", "x": "i"}

LINE_BREAKS = {"\n", "\r", "\v", "\f", "\x85", "\u2028", "\u2029"}

CONVERSION = re.compile(
    r"%(?:(?P<position>[1-9][0-9]*)\$)?"
    r"(?P<counted>\.?\*)?(?:(?<=\*)(?P<length_position>[1-9][0-9]*)\$)?"
    r"(?P<letter>[sdx])"
)


class DataError(Exception):
    pass


@dataclass(frozen=True)
class Conversion:
    form: str  # '*s', '.*s', 's', 'd' or 'x'
    positional: bool
    value: int  # the argument holding the value (1-based)
    length: int | None  # the argument holding the length of a counted string

    def __str__(self) -> str:
        return "%" + self.form


@dataclass
class Message:
    number: int
    text: str
    line: int


@dataclass
class Catalog:
    path: str
    held: list[int] = field(default_factory=list)
    messages: dict[int, Message] = field(default_factory=dict)


class Faults:
    """Collects every fault of a run, so that one run names them all."""

    def __init__(self) -> None:
        self.lines: list[str] = []

    def add(self, path: str, line: int, what: str) -> None:
        self.lines.append(f"{path}:{line}: {what}")


def parse_conversions(text: str) -> list[Conversion]:
    """The conversions of a text, in the order they stand; raises DataError
    on a '%' that starts none of the conversions the formatter knows."""
    conversions: list[Conversion] = []
    next_argument = 1
    index = 0
    while (index := text.find("%", index)) >= 0:
        if text.startswith("%%", index):
            index += 2
            continue
        match = CONVERSION.match(text, index)
        if not match:
            raise DataError(f"unknown conversion at '{text[index:index + 8]}'")
        counted = match["counted"] or ""
        form = counted + match["letter"]
        if counted and match["letter"] != "s":
            raise DataError(f"unknown conversion '{match[0]}'")
        positional = match["position"] is not None
        if counted and positional != (match["length_position"] is not None):
            raise DataError(f"conversion '{match[0]}' mixes positional and plain arguments")
        if positional:
            length = int(match["length_position"]) if counted else None
            conversions.append(Conversion(form, True, int(match["position"]), length))
        elif counted:
            conversions.append(Conversion(form, False, next_argument + 1, next_argument))
            next_argument += 2
        else:
            conversions.append(Conversion(form, False, next_argument, None))
            next_argument += 1
        index = match.end()
    if len({c.positional for c in conversions}) > 1:
        raise DataError("the text mixes positional and plain conversions")
    return conversions


def signature_of(conversions: list[Conversion]) -> str:
    return "".join(SIGNATURE_LETTERS[c.form] for c in conversions)


def argument_uses(conversions: list[Conversion]) -> list[tuple[str, int, int | None]]:
    return sorted((c.form, c.value, c.length or 0) for c in conversions)


def parse_held(listed: str) -> list[int]:
    numbers: list[int] = []
    for item in (part.strip() for part in listed.split(",")):
        if not item:
            if listed.strip():
                raise DataError("empty entry in the held list")
            continue
        match = re.fullmatch(r"([0-9]+)(?:\s*-\s*([0-9]+))?", item)
        if not match:
            raise DataError(f"held entry '{item}' is neither a number nor a range")
        first = int(match[1])
        last = int(match[2]) if match[2] else first
        if last < first:
            raise DataError(f"held range '{item}' runs backwards")
        if numbers and first <= numbers[-1]:
            raise DataError(f"held entry '{item}' does not follow the previous one in ascending order")
        numbers.extend(range(first, last + 1))
    return numbers


def text_fault(text: str) -> str | None:
    """What makes a text unfit to be stored as one NUL-terminated line."""
    if not text:
        return "empty text"
    if "\t" in text:
        return "the text holds a tab"
    if any(c in LINE_BREAKS for c in text):
        return "the text holds a line break"
    for c in text:
        if unicodedata.category(c) == "Cc":
            return f"the text holds the control character U+{ord(c):04X}"
    if text[-1].isspace():
        return "the text ends in a blank"
    return None


def read_catalog(path: str, group: Group, faults: Faults) -> Catalog:
    catalog = Catalog(path)
    try:
        with open(path, "rb") as file:
            raw = file.read()
    except OSError as error:
        faults.add(path, 0, f"cannot read the data file: {error.strerror}")
        return catalog
    held_line = 0
    declared: set[int] = set()
    previous = 0
    raw_lines = raw.split(b"\n")
    if raw_lines[-1] == b"":
        raw_lines.pop()  # what follows the last line end
    for line_number, raw_line in enumerate(raw_lines, start=1):
        try:
            line = raw_line.decode("utf-8")
        except UnicodeDecodeError as error:
            faults.add(path, line_number, f"not UTF-8 ({error.reason} at byte {error.start})")
            continue
        if line.startswith("#") or line == "":
            continue
        if line.startswith("held:"):
            if held_line:
                faults.add(path, line_number, f"a second held list (the first is on line {held_line})")
                continue
            held_line = line_number
            try:
                catalog.held = parse_held(line[len("held:"):])
            except DataError as error:
                faults.add(path, line_number, str(error))
                continue
            if catalog.held and catalog.held[0] == 0:
                faults.add(path, line_number, "number 0 is the header: it is always held and never listed")
            above = [n for n in catalog.held if n > group.highest]
            if above:
                faults.add(path, line_number,
                           f"held number {above[0]} is above the catalog's highest, {group.highest}")
            declared = set(catalog.held)
            continue
        number_text, tab, text = line.partition("\t")
        if not tab or not re.fullmatch(r"[0-9]+", number_text):
            faults.add(path, line_number, "expected 'number<TAB>text', a 'held:' list or a '#' comment")
            continue
        if not held_line:
            faults.add(path, line_number, "a message before the held list")
            continue
        number = int(number_text)
        if number > group.highest:
            faults.add(path, line_number, f"number {number} is above the catalog's highest, {group.highest}")
            continue
        if number == 0:
            faults.add(path, line_number, "number 0 is the header, which the build writes")
            continue
        if number in catalog.messages:
            faults.add(path, line_number,
                       f"a second text for number {number} (the first is on line "
                       f"{catalog.messages[number].line})")
            continue
        if number < previous:
            faults.add(path, line_number, f"number {number} after {previous}: numbers must ascend")
        previous = max(previous, number)
        if number not in declared:
            faults.add(path, line_number, f"a text for number {number}, which the held list does not declare")
        fault = text_fault(text)
        if fault:
            faults.add(path, line_number, fault)
        catalog.messages[number] = Message(number, text, line_number)
    if not held_line:
        faults.add(path, 1, "no 'held:' line")
    for number in catalog.held:
        if number not in catalog.messages and 0 < number <= group.highest:
            faults.add(path, held_line, f"held number {number} has no text")
    return catalog


def check_english(catalog: Catalog, faults: Faults) -> dict[int, str]:
    signatures: dict[int, str] = {}
    for message in catalog.messages.values():
        try:
            conversions = parse_conversions(message.text)
        except DataError as error:
            faults.add(catalog.path, message.line, str(error))
            continue
        if any(c.positional for c in conversions):
            faults.add(catalog.path, message.line,
                       "an English text takes its arguments in order: no positional conversions")
            continue
        signatures[message.number] = signature_of(conversions)
    return signatures


def conversions_text(conversions: list[Conversion]) -> str:
    return ", ".join(map(str, conversions)) or "none"


def check_translation(library: str, catalog: Catalog, english: Catalog, faults: Faults) -> None:
    for message in catalog.messages.values():
        reference = english.messages.get(message.number)
        if reference is None:
            faults.add(catalog.path, message.line,
                       f"number {message.number} has no English text in {english.path}")
            continue
        if message.text == reference.text:
            faults.add(catalog.path, message.line,
                       f"the text is identical to the English text ({english.path}:{reference.line})")
        try:
            ours = parse_conversions(message.text)
            theirs = parse_conversions(reference.text)
        except DataError as error:
            faults.add(catalog.path, message.line, str(error))
            continue
        if any(c.positional for c in ours):
            if (library, message.number) not in POSITIONAL_ALLOWED:
                faults.add(catalog.path, message.line,
                           "positional conversions are allowed only in "
                           + ", ".join(f"{lib} {n}" for lib, n in sorted(POSITIONAL_ALLOWED)))
            elif argument_uses(ours) != argument_uses(theirs):
                faults.add(catalog.path, message.line,
                           "the positional conversions do not use the English text's arguments "
                           f"({conversions_text(theirs)}) each once with the same kind "
                           f"({english.path}:{reference.line})")
        elif [c.form for c in ours] != [c.form for c in theirs]:
            faults.add(catalog.path, message.line,
                       f"conversions {conversions_text(ours)} differ from the English text's "
                       f"{conversions_text(theirs)} ({english.path}:{reference.line})")


def runs_of(numbers: list[int]) -> list[tuple[int, int, int]]:
    """One (first, last, base) triple per maximal run of consecutive numbers."""
    runs: list[tuple[int, int, int]] = []
    for index, number in enumerate(numbers):
        if runs and runs[-1][1] + 1 == number:
            first, _, base = runs[-1]
            runs[-1] = (first, number, base)
        else:
            runs.append((number, number, index))
    return runs


def cpp_literal(text: str, prefix: str = "u") -> str:
    out = []
    for c in text:
        code = ord(c)
        if c in '"\\':
            out.append("\\" + c)
        elif 0x20 <= code < 0x7F or (code >= 0x80 and unicodedata.category(c)[0] not in "CZ"):
            out.append(c)  # printable: kept as is, so the generated source reads like the data
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return f'{prefix}"{"".join(out)}"'


def header_text(group: Group, language: str) -> str:
    return (f"name: {group.catalog}, lang: {language}, group#:    {group.number}, "
            f"Msg Cnt: {group.highest}")


def build_time(faults: "Faults") -> int:
    """Now, or SOURCE_DATE_EPOCH when it is set."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    if given is None or given == "":
        return int(time.time())
    if not given.isdigit() or int(given) >= 2**64:
        faults.add("SOURCE_DATE_EPOCH", 0, f"'{given}' is not a count of seconds since 1970")
        return 0
    return int(given)


def render(library: str, data_path: str, group: Group, language: str, catalog: Catalog,
           signatures: dict[int, str] | None, made: int) -> str:
    numbers = [0] + catalog.held
    texts = [header_text(group, language)] + [catalog.messages[n].text for n in catalog.held]
    out = [
        f"// Generated by tools/gen_catalog.py from {os.path.basename(data_path)}: do not edit;",
        "// change the data file and rebuild.",
        '#include "catalogs/catalog_data.h"',
        "",
        '#include "catalogs/build_stamp.h"',
        '#include "qx/catalog.h"',
        "",
        "namespace zeljixo::catalog {",
        "namespace {",
        "",
        "constexpr const char16_t* kTexts[] = {",
    ]
    out += [f"    {cpp_literal(text)},  // {number}" for number, text in zip(numbers, texts)]
    out += ["};", "", "constexpr MessageRange kRanges[] = {"]
    out += [f"    {{{first}, {last}, {base}}}," for first, last, base in runs_of(numbers)]
    out += ["    {%d, %d, %d},  // end marker" % END_MARKER, "};", ""]
    if signatures is not None:
        # Equal signatures share one string.
        distinct = sorted(set(signatures[n] for n in catalog.held) | {""}, key=lambda s: (len(s), s))
        names = {s: f"kSignature{index}" for index, s in enumerate(distinct)}
        out += [f"constexpr char {names[s]}[] = {cpp_literal(s, '')};" for s in distinct]
        out += ["", "constexpr const char* kSignatures[] = {"]
        out += [f"    {names[signatures.get(n, '')]},  // {n}" for n in numbers]
        out += ["};", ""]
    out += [
        "}  // namespace",
        "",
        f"constinit const CatalogData kCatalog{{kTexts, kRanges, "
        f"{'kSignatures' if signatures is not None else 'nullptr'}}};",
        f"constinit const char kCatalogName[] = {cpp_literal(group.catalog, '')};",
        "// Made with the tables: the time they were made is the library's build time.",
        f"constinit const BuildStamp kBuildStamp = makeBuildStamp(kCatalogName, {made}u);",
        "",
        "}  // namespace zeljixo::catalog",
        "",
        "// The constructor is exported under the library's own name.",
        f'extern "C" [[gnu::visibility("default")]] MessageCatalog* {library}(void* owner, QxContext* context) {{',
        "    return zeljixo::catalog::constructCatalog(owner, context);",
        "}",
        "",
    ]
    return "\n".join(out)


def write_atomically(path: str, content: str) -> None:
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=directory, delete=False,
                                     suffix=".tmp") as file:
        file.write(content)
        temporary = file.name
    os.replace(temporary, path)


def generate(library: str, data_path: str, english_path: str | None, output: str | None) -> list[str]:
    faults = Faults()
    match = re.fullmatch(r"(lex[ab])([a-z]{2})", library)
    if not match:
        return [f"{data_path}:0: '{library}' is not a catalog library name (lexa.. or lexb..)"]
    group, language = GROUPS[match[1]], match[2]
    catalog = read_catalog(data_path, group, faults)
    if language == "en":
        signatures: dict[int, str] | None = check_english(catalog, faults)
    else:
        signatures = None
        if english_path is None:
            return [f"{data_path}:0: a translated library needs --english, the English file of its group"]
        english = read_catalog(english_path, group, faults)
        check_english(english, faults)
        check_translation(library, catalog, english, faults)
    made = build_time(faults)
    if faults.lines:
        return faults.lines
    if output:
        write_atomically(output, render(library, data_path, group, language, catalog, signatures, made))
    return []


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True, help="library name, e.g. lexaen")
    parser.add_argument("--data", required=True, help="the library's data file")
    parser.add_argument("--english", help="the English data file of the group (translated libraries)")
    parser.add_argument("--output", help="the C++ source to write; without it, only check")
    arguments = parser.parse_args()
    faults = generate(arguments.library, arguments.data, arguments.english, arguments.output)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"gen_catalog.py: {arguments.library}: {len(faults)} fault(s); no tables written",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
