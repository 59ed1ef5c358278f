#!/usr/bin/python3
"""Writes a ZIP for the extraction tests: make_zip.py OUT NAME[=CONTENT] ...

A name starting with "link:" makes a symbolic-link entry: link:NAME=TARGET.
Entries keep the names given, so hostile names ("../x", "/x") are written as such.
"""
import stat
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for entry in sys.argv[2:]:
        name, _, content = entry.partition("=")
        if name.startswith("link:"):
            info = zipfile.ZipInfo(name[len("link:"):])
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            archive.writestr(info, content)
        else:
            archive.writestr(zipfile.ZipInfo(name), content or "data")
