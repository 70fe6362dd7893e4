#!/usr/bin/env python3
"""Check the string tables of the three programs for consistency.

For each .rc file: every id of the English table must exist in every
LANGUAGE block, no block may carry ids the English table lacks, and each
string must hold the same multiset of %1..%9 placeholders as its English
counterpart. Prints one summary line per file; exits 1 on the first file
with problems (after listing all of that file's problems).

Usage: check_string_tables.py [file.rc ...]   (default: the three tables)
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FILES = [
    os.path.join(ROOT, 'builder', 'strings.rc'),
    os.path.join(ROOT, 'stub', 'strings.rc'),
    os.path.join(ROOT, 'launcher', 'strings.rc'),
]

LANGUAGE_RE = re.compile(r'^\s*LANGUAGE\s+(\w+)\s*,\s*(\w+)')
ENTRY_RE = re.compile(r'^\s*(\d+)\s*,?\s*"((?:[^"]|"")*)"\s*$')
PLACEHOLDER_RE = re.compile(r'%[1-9]')


def parse(path):
    """Return an ordered dict: (LANG, SUBLANG) -> {id: text}."""
    blocks = collections.OrderedDict()
    lang = None
    in_table = False
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith('//') or stripped.startswith('#'):
                continue
            m = LANGUAGE_RE.match(line)
            if m:
                lang = (m.group(1), m.group(2))
                if lang in blocks:
                    raise SystemExit('%s:%d: LANGUAGE %s, %s appears twice' % (path, number, *lang))
                blocks[lang] = {}
                continue
            if stripped == 'STRINGTABLE':
                if lang is None:
                    raise SystemExit('%s:%d: STRINGTABLE before any LANGUAGE' % (path, number))
                continue
            if stripped in ('BEGIN', '{'):
                in_table = True
                continue
            if stripped in ('END', '}'):
                in_table = False
                continue
            if in_table:
                m = ENTRY_RE.match(line)
                if not m:
                    raise SystemExit('%s:%d: cannot parse string entry: %s' % (path, number, stripped))
                sid = int(m.group(1))
                if sid in blocks[lang]:
                    raise SystemExit('%s:%d: id %d appears twice in %s, %s' % (path, number, sid, *lang))
                blocks[lang][sid] = m.group(2).replace('""', '"')
    return blocks


def check(path):
    blocks = parse(path)
    english = [k for k in blocks if k[0] == 'LANG_ENGLISH']
    if len(english) != 1:
        return ['%s: expected one LANG_ENGLISH block, found %d' % (path, len(english))], blocks
    ref = blocks[english[0]]
    problems = []
    for lang, table in blocks.items():
        name = '%s, %s' % lang
        for sid, text in sorted(ref.items()):
            if sid not in table:
                problems.append('%s: [%s] id %d missing' % (path, name, sid))
                continue
            want = collections.Counter(PLACEHOLDER_RE.findall(text))
            got = collections.Counter(PLACEHOLDER_RE.findall(table[sid]))
            if want != got:
                problems.append('%s: [%s] id %d placeholders %s, English has %s'
                                % (path, name, sid, sorted(got.elements()), sorted(want.elements())))
        for sid in sorted(set(table) - set(ref)):
            problems.append('%s: [%s] id %d not in the English table' % (path, name, sid))
    return problems, blocks


def main(argv):
    files = argv[1:] or DEFAULT_FILES
    failed = False
    for path in files:
        problems, blocks = check(path)
        if problems:
            failed = True
            for p in problems:
                print(p, file=sys.stderr)
        else:
            english = next(v for k, v in blocks.items() if k[0] == 'LANG_ENGLISH')
            print('%s: OK, %d languages, %d ids each' % (os.path.relpath(path, ROOT), len(blocks), len(english)))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
