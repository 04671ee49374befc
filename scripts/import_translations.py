#!/usr/bin/env python3
"""Fills a Qt Linguist .ts file from a table of translations.

  scripts/import_translations.py TABLE.tsv translations/qmv_user_zh_CN.ts [--overwrite]

Each line of the table is SOURCE<TAB>TRANSLATION, with a newline inside a
text written as the two characters \\n and a tab as \\t. Every message of the
.ts whose source text is in the table takes its translation and is marked
finished; messages already translated keep theirs unless --overwrite is
given. Lists what the table has that the .ts does not, and what stays
untranslated. Run `cmake --build build --target update_translations`
afterwards to bring the file back into lupdate's own layout.
"""
import sys
import xml.etree.ElementTree as ET


def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text) and text[i + 1] in 'nt\\':
            out.append({'n': '\n', 't': '\t', '\\': '\\'}[text[i + 1]])
            i += 2
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


def read_table(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip('\r\n')
            if not line.strip():
                continue
            if '\t' not in line:
                print(f'{path}:{number}: no tab, skipped', file=sys.stderr)
                continue
            source, translation = line.split('\t', 1)
            table[unescape(source)] = unescape(translation)
    return table


def main(argv):
    args = [a for a in argv[1:] if not a.startswith('--')]
    overwrite = '--overwrite' in argv
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    table = read_table(args[0])
    tree = ET.parse(args[1])
    used, missing, filled = set(), [], 0
    for context in tree.getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            source = message.findtext('source')
            translation = message.find('translation')
            done = translation.get('type') not in ('unfinished', 'obsolete', 'vanished') and translation.text
            if source in table:
                used.add(source)
                if not done or overwrite:
                    translation.text = table[source]
                    translation.attrib.pop('type', None)
                    filled += 1
            elif not done:
                missing.append((name, source))
    tree.write(args[1], encoding='utf-8', xml_declaration=True)
    print(f'{filled} filled')
    for source in sorted(set(table) - used):
        print(f'not in the .ts: {source!r}')
    for name, source in missing:
        print(f'untranslated: {name}: {source!r}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
