#!/usr/bin/env python3
"""The text rules of scripts/check_string_tables.py on small cases: texts as
a strings.rc holds them (a line break written as backslash n)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from check_string_tables import language_quote_faults, mixed_quotes, text_faults  # noqa: E402


class TextFaultsTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (text, fault expected or None)
            ('in\\n"%2" folder.', None),
            ('in \\n"%2" folder.', 'has a blank before a line break'),
            ('folder:\u3000\\n%2', 'has a blank before a line break'),
            # apostrophes are no quotation marks
            ("Impossible de lire « %1 ». Aucun package n'a été créé.", None),
            ("Listede 512'den fazla dosya var (\"%1\" fazladan).", None),
            # low quotes close with either high mark; nested quotations
            ('Die Datei \u201e%1\u201c fehlt. Plik \u201e%1\u201d.', None),
            ('\u300c\u300e%1\u300f\u300d', None),
            ('Le fichier « %1 est absent.', 'leaves a quotation open (\u00ab)'),
            ('"%1" und "%2', 'leaves a quotation open (")'),
            ('文件“%1"。', 'leaves a quotation open (\u201c)'),
            ('無法寫入%1」。', 'has a closing quotation mark \u300d that closes nothing'),
        ]
        for text, fault in cases:
            faults = text_faults(text)
            if fault is None:
                self.assertEqual(faults, [], text)
            else:
                self.assertIn(fault, faults, text)


class MixedQuotesTest(unittest.TestCase):
    def test_the_odd_text_out_is_named(self):
        table = {3: 'Erreur « %1 » !', 5: 'Fichier "%1" !', 7: 'Fichier « %1 ».', 8: 'Nom « %1 ».'}
        self.assertEqual(mixed_quotes(table), [(5, 'quotes with "" where its language quotes with \u00ab\u00bb')])

    def test_one_kind_and_unquoted_texts_pass(self):
        self.assertEqual(mixed_quotes({1: 'No quotes.', 2: 'Le fichier « %1 ».', 3: "L'« %1 »"}), [])

    def test_a_language_with_its_own_marks(self):
        # Straight quotes throughout are still wrong where the language has marks of its own.
        table = {16: '\\n"%2"\\n', 21: '"%1"', 4: '\u30d5\u30a9\u30eb\u30c0\u30fc:'}
        self.assertEqual([sid for sid, _ in mixed_quotes(table, '\u300c')], [16, 21])
        self.assertEqual(mixed_quotes({21: '\u300c%1\u300d'}, '\u300c'), [])


class LanguageQuoteFaultsTest(unittest.TestCase):
    FRENCH = ('LANG_FRENCH', 'SUBLANG_NEUTRAL')
    GERMAN = ('LANG_GERMAN', 'SUBLANG_NEUTRAL')

    def test_cases(self):
        cases = [
            # (builder's table, stub's table, faults expected as (file, language, id))
            # one program's own quotes against the other's straight ones, both ways round
            ({self.FRENCH: {3: 'Erreur « %1 » !'}}, {self.FRENCH: {21: 'Programme "%1".'}},
             [('stub', 'LANG_FRENCH', 21)]),
            ({self.FRENCH: {3: 'Erreur "%1" !'}}, {self.FRENCH: {21: 'Programme « %1 ».'}},
             [('builder', 'LANG_FRENCH', 3)]),
            # one style in every program passes; languages are judged apart
            ({self.FRENCH: {3: '« %1 »'}, self.GERMAN: {3: '"%1"'}},
             {self.FRENCH: {21: '« %1 »'}, self.GERMAN: {21: '"%1"', 22: '"%1"'}}, []),
            # a language of its own marks is judged by them, not by the majority
            ({self.FRENCH: {3: '"%1"', 7: '"%1"'}}, {self.FRENCH: {21: '« %1 »'}},
             [('builder', 'LANG_FRENCH', 3), ('builder', 'LANG_FRENCH', 7)]),
            # a language without marks of its own: the majority over all programs
            ({self.GERMAN: {3: '\u201e%1\u201c'}}, {self.GERMAN: {21: '"%1"', 22: '"%1"'}},
             [('builder', 'LANG_GERMAN', 3)]),
        ]
        for builder, stub, expected in cases:
            faults = language_quote_faults({'builder': builder, 'stub': stub})
            got = [(f.split(':')[0], f.split('[')[1].split(',')[0], int(f.split(' id ')[1].split()[0]))
                   for f in faults]
            self.assertEqual(got, expected, (builder, stub))


if __name__ == '__main__':
    unittest.main()
