#!/usr/bin/env python3
"""Checks that a Qt Linguist .ts file is complete for the sources.

  scripts/check_translations.py LUPDATE SOURCE_FOLDER FILE.ts

Fails (exit 1, naming each entry) when
  - an entry of the file is unfinished, obsolete or vanished, or empty;
  - a text of the sources has no entry: lupdate, run into a copy of the file
    as the update_translations target runs it but keeping what it would drop,
    adds it as unfinished;
  - an entry's text is no longer in the sources (lupdate marks it vanished
    or obsolete in the copy);
  - a translation loses or adds a placeholder (%1..%9, %d), loses the line
    end a text ends with, or loses its accelerator (&).
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

OPEN = ('unfinished', 'obsolete', 'vanished')
PLACEHOLDER = re.compile(r'%(?:[1-9]|d)')
ACCELERATOR = re.compile(r'&(?!&)\S')


def entries(path):
    for context in ET.parse(path).getroot().iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            translation = message.find('translation')
            yield name, message.findtext('source') or '', translation


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    lupdate, sources, ts = argv[1:]
    faults = []

    for name, source, translation in entries(ts):
        kind = translation.get('type')
        text = translation.text or ''
        where = f'{name}: {source!r}'
        if kind in OPEN:
            faults.append(f'{kind}: {where}')
            continue
        if not text:
            faults.append(f'empty: {where}')
            continue
        if collections.Counter(PLACEHOLDER.findall(source)) != collections.Counter(PLACEHOLDER.findall(text)):
            faults.append(f'placeholders differ: {where} -> {text!r}')
        if source.endswith('\n') and not text.endswith('\n'):
            faults.append(f'line end lost: {where} -> {text!r}')
        if ACCELERATOR.search(source) and not ACCELERATOR.search(text):
            faults.append(f'accelerator lost: {where} -> {text!r}')

    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        run = subprocess.run([lupdate, '-silent', '-locations', 'none', '-extensions', 'cpp,h,ui', sources, '-ts', copy],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            faults.append(f'lupdate failed with {run.returncode}')
        else:
            for name, source, translation in entries(copy):
                kind = translation.get('type')
                if kind == 'unfinished':
                    faults.append(f'not translated (new in the sources): {name}: {source!r}')
                elif kind in ('obsolete', 'vanished'):
                    faults.append(f'no longer in the sources: {name}: {source!r}')

    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in {ts}; run the update_translations target, then translate', file=sys.stderr)
        return 1
    print(f'{ts}: complete')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
