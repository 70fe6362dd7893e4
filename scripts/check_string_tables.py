#!/usr/bin/env python3
"""Check the string tables of the three programs for consistency.

For each .rc file: every id of the English table must exist in every
LANGUAGE block, no block may carry ids the English table lacks, and each
string must hold the same multiset of %1..%9 placeholders as its English
counterpart. Each text is checked for slips (text_faults). Each language
quotes with one kind of quotation marks in all the files checked together
(the three programs show their texts side by side: a French user sees the
builder's « » and the stub's quotes alike). Prints one summary line per file;
exits 1 if any file has problems (after listing all of them).

With --built, checks the built programs instead: for every locale of
LOCALES, the string table that the resource loader finds in the program (as
Wine's loader searches, and as Windows' does) must hold the texts of that
locale's language in the program's strings.rc.

Usage: check_string_tables.py [file.rc ...]   (default: the three tables)
       check_string_tables.py --built sfxbuild.exe sfxstub.exe wizstart.exe
"""
import collections
import os
import re
import sys

from pe_image import PeImage

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_FILES = [
    os.path.join(ROOT, 'builder', 'strings.rc'),
    os.path.join(ROOT, 'stub', 'strings.rc'),
    os.path.join(ROOT, 'launcher', 'strings.rc'),
]

LANGUAGE_RE = re.compile(r'^\s*LANGUAGE\s+(\w+)\s*,\s*(\w+)')
ENTRY_RE = re.compile(r'^\s*(\d+)\s*,?\s*"((?:[^"]|"")*)"\s*$')
PLACEHOLDER_RE = re.compile(r'%[1-9]')

# The source table of each built program, by file name.
SOURCES = {'sfxbuild.exe': DEFAULT_FILES[0], 'sfxstub.exe': DEFAULT_FILES[1], 'wizstart.exe': DEFAULT_FILES[2]}

HANT = ('LANG_CHINESE', 'SUBLANG_CHINESE_TRADITIONAL')
HANS = ('LANG_CHINESE', 'SUBLANG_CHINESE_SIMPLIFIED')
# Locale, its language id, and the table its user must see: the LANGUAGE of
# a block in strings.rc (the primary language alone where one block has it).
LOCALES = [
    ('es_ES', 0x0C0A, 'LANG_SPANISH'), ('es_MX', 0x080A, 'LANG_SPANISH'), ('es_AR', 0x2C0A, 'LANG_SPANISH'),
    ('de_DE', 0x0407, 'LANG_GERMAN'), ('de_AT', 0x0C07, 'LANG_GERMAN'), ('de_CH', 0x0807, 'LANG_GERMAN'),
    ('fr_FR', 0x040C, 'LANG_FRENCH'), ('fr_CA', 0x0C0C, 'LANG_FRENCH'), ('fr_BE', 0x080C, 'LANG_FRENCH'),
    ('it_IT', 0x0410, 'LANG_ITALIAN'), ('it_CH', 0x0810, 'LANG_ITALIAN'),
    ('pt_PT', 0x0816, 'LANG_PORTUGUESE'), ('pt_BR', 0x0416, 'LANG_PORTUGUESE'),
    ('zh_TW', 0x0404, HANT), ('zh_HK', 0x0C04, HANT), ('zh_MO', 0x1404, HANT),
    ('zh_CN', 0x0804, HANS), ('zh_SG', 0x1004, HANS),
    ('cs_CZ', 0x0405, 'LANG_CZECH'), ('el_GR', 0x0408, 'LANG_GREEK'), ('fi_FI', 0x040B, 'LANG_FINNISH'),
    ('hu_HU', 0x040E, 'LANG_HUNGARIAN'), ('ja_JP', 0x0411, 'LANG_JAPANESE'), ('ko_KR', 0x0412, 'LANG_KOREAN'),
    ('pl_PL', 0x0415, 'LANG_POLISH'), ('ru_RU', 0x0419, 'LANG_RUSSIAN'), ('tr_TR', 0x041F, 'LANG_TURKISH'),
    ('en_US', 0x0409, 'LANG_ENGLISH'), ('en_GB', 0x0809, 'LANG_ENGLISH'), ('en_AU', 0x0C09, 'LANG_ENGLISH'),
    # languages without a table of their own get English
    ('nl_NL', 0x0413, 'LANG_ENGLISH'), ('sv_SE', 0x041D, 'LANG_ENGLISH'),
]

RT_STRING = 6
US_ENGLISH = 0x0409


def wine_search_order(language):
    """Wine's ntdll for a request in the neutral language (what LoadStringW
    asks for), when the thread, user and system locale are all `language`
    (LC_ALL): neutral, the locale, its primary language, US English."""
    return [0x0000, language, language & 0x3FF, US_ENGLISH]


def windows_search_order(language):
    """Windows for a user interface language: the language, its parent (the
    traditional Chinese regions have zh-Hant, 0x7C04), then the system's last
    resort US English and its neutral form."""
    parent = 0x7C04 if language in (0x0404, 0x0C04, 0x1404) else language & 0x3FF
    return [language, parent, US_ENGLISH, US_ENGLISH & 0x3FF]


def found_language(order, present):
    """The language that a loader searching `order` takes from `present`;
    both loaders fall back to the first (lowest) language of the resource."""
    for language in order:
        if language in present:
            return language
    return min(present)


def string_block(data, block):
    """{id: text} of an RT_STRING resource: 16 counted UTF-16 strings."""
    texts, pos = {}, 0
    for i in range(16):
        length = int.from_bytes(data[pos:pos + 2], 'little')
        if length:
            texts[(block - 1) * 16 + i] = data[pos + 2:pos + 2 + 2 * length].decode('utf-16-le')
        pos += 2 + 2 * length
    return texts


def expected_table(blocks, want):
    keys = [k for k in blocks if k == want or k[0] == want]
    if len(keys) != 1:
        raise SystemExit('expected one block for %s, found %s' % (want, keys))
    return {sid: text.replace('\\n', '\n') for sid, text in blocks[keys[0]].items()}


def check_built(path):
    """Problems of the built program at `path` against LOCALES."""
    source = SOURCES[os.path.basename(path)]
    blocks = parse(source)
    with open(path, 'rb') as f:
        resources = PeImage(f.read()).resources(RT_STRING)
    by_block = collections.defaultdict(dict)
    for (block, language), data in resources.items():
        by_block[block][language] = data
    problems = []
    for locale, language, want in LOCALES:
        expected = expected_table(blocks, want)
        for loader, order in (('Wine', wine_search_order(language)), ('Windows', windows_search_order(language))):
            shown = {}
            for block, present in by_block.items():
                shown.update(string_block(present[found_language(order, present)], block))
            wrong = sorted(sid for sid in expected if shown.get(sid) != expected[sid])
            if wrong:
                problems.append('%s: %s under %s\'s lookup does not show the %s texts (ids %s)'
                                % (os.path.basename(path), locale, loader,
                                   want if isinstance(want, str) else ', '.join(want), wrong))
    return problems


def main_built(paths):
    failed = False
    for path in paths:
        problems = check_built(path)
        for p in problems:
            print(p, file=sys.stderr)
        if problems:
            failed = True
        else:
            print('%s: OK, %d locales find their language' % (os.path.basename(path), len(LOCALES)))
    return 1 if failed else 0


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
        for sid, text in sorted(table.items()):
            for fault in text_faults(text):
                problems.append('%s: [%s] id %d %s' % (path, name, sid, fault))
    return problems, blocks


def language_quote_faults(blocks_by_file):
    """Problems of texts that quote otherwise than the rest of their
    language, over all files: {path: parse(path)} -> ['path: [LANG] id N ...']."""
    languages = collections.OrderedDict()
    for path, blocks in blocks_by_file.items():
        for lang, table in blocks.items():
            languages.setdefault(lang, {}).update({(path, sid): text for sid, text in table.items()})
    problems = []
    for lang, texts in languages.items():
        for (path, sid), fault in mixed_quotes(texts, OWN_QUOTES.get(lang)):
            problems.append('%s: [%s, %s] id %d %s' % (path, lang[0], lang[1], sid, fault))
    return problems


# The quotation marks a text may use, by opening mark: the marks that close
# it. A low quote closes with either high mark (German „“, Polish „”).
QUOTES = {'"': '"', '\u00ab': '\u00bb', '\u201e': '\u201c\u201d', '\u201c': '\u201d',
          '\u300c': '\u300d', '\u300e': '\u300f'}
CLOSING_QUOTES = set(''.join(QUOTES.values()))
# Languages whose texts quote with their own marks in every program (by the
# opening mark), where a straight quote would stand out.
OWN_QUOTES = {
    ('LANG_FRENCH', 'SUBLANG_NEUTRAL'): '\u00ab',
    ('LANG_RUSSIAN', 'SUBLANG_NEUTRAL'): '\u00ab',
    ('LANG_HUNGARIAN', 'SUBLANG_NEUTRAL'): '\u201e',
    ('LANG_POLISH', 'SUBLANG_NEUTRAL'): '\u201e',
    ('LANG_CHINESE', 'SUBLANG_CHINESE_TRADITIONAL'): '\u300c',
    ('LANG_CHINESE', 'SUBLANG_CHINESE_SIMPLIFIED'): '\u201c',
    ('LANG_JAPANESE', 'SUBLANG_NEUTRAL'): '\u300c',
}


def quote_styles(text):
    """The opening marks of the outermost quotations in `text`, and a fault
    when a mark closes nothing or a quotation is left open. The apostrophe
    is not a quotation mark (French and Italian elide with it)."""
    open_marks, styles = [], []
    for ch in text:
        if open_marks and ch in QUOTES[open_marks[-1]]:
            open_marks.pop()
        elif ch in QUOTES:
            if not open_marks:
                styles.append(ch)
            open_marks.append(ch)
        elif ch in CLOSING_QUOTES:
            return styles, 'has a closing quotation mark %s that closes nothing' % ch
    if open_marks:
        return styles, 'leaves a quotation open (%s)' % open_marks[0]
    return styles, None


def quote_name(mark):
    return mark + QUOTES[mark][-1]


def mixed_quotes(table, usual=None):
    """(id, fault) for each text of `table` (one language's texts) that quotes
    with other marks than `usual` (an opening mark), or when that is None,
    than most of the table's texts do."""
    styles = {sid: set(quote_styles(text)[0]) for sid, text in table.items()}
    if usual is None:
        counts = collections.Counter(mark for marks in styles.values() for mark in marks)
        if len(counts) < 2:
            return []
        usual = counts.most_common(1)[0][0]
    return [(sid, 'quotes with %s where its language quotes with %s'
             % (' '.join(quote_name(m) for m in sorted(marks - {usual})), quote_name(usual)))
            for sid, marks in sorted(styles.items()) if marks - {usual}]


def text_faults(text):
    """Slips that translation reviews found: a blank at either end or before
    a line break (\\n, as the table writes it), a doubled quote mark, a full
    stop right after a placeholder (it reads as part of the path or name put
    there), quotation marks that do not pair up."""
    faults = []
    if text != text.strip():
        faults.append('begins or ends with a blank')
    if re.search(r'\s\\n', text):
        faults.append('has a blank before a line break')
    if '""' in text:
        faults.append('holds a doubled quote mark')
    if re.search(r'%[1-9]\.', text):
        faults.append('has a full stop right after a placeholder')
    fault = quote_styles(text)[1]
    if fault:
        faults.append(fault)
    return faults


def main(argv):
    if argv[1:2] == ['--built']:
        return main_built(argv[2:])
    files = argv[1:] or DEFAULT_FILES
    checked = collections.OrderedDict((path, check(path)) for path in files)
    quote_problems = language_quote_faults({path: blocks for path, (_, blocks) in checked.items()})
    failed = False
    for path, (problems, blocks) in checked.items():
        problems = problems + [p for p in quote_problems if p.startswith(path + ': ')]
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
