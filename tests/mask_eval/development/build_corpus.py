#!/usr/bin/python3
"""Builds corpus.jsonl, the masking engine's development set, from documents.txt.

This is the set written alongside the engine and tuned on.
documents.txt holds documents separated by lines of "=====". A value is marked
{TYPE:text}; everything else is plain text. Offsets are Unicode code points, end
exclusive, like the engine's API.
"""
import json
import pathlib
import re

MARK = re.compile(r"\{([A-Z_]+):([^{}]*)\}")


def convert(doc):
    text, spans, pos = [], [], 0
    last = 0
    for m in MARK.finditer(doc):
        plain = doc[last:m.start()]
        text.append(plain)
        pos += len(plain)
        value = m.group(2)
        spans.append({"type": m.group(1), "start": pos, "end": pos + len(value)})
        text.append(value)
        pos += len(value)
        last = m.end()
    text.append(doc[last:])
    return {"text": "".join(text), "spans": spans}


def main():
    here = pathlib.Path(__file__).parent
    docs = (here / "documents.txt").read_text(encoding="utf-8").split("\n=====\n")
    with open(here / "corpus.jsonl", "w", encoding="utf-8") as out:
        for doc in docs:
            if doc.strip():
                out.write(json.dumps(convert(doc.strip("\n") + "\n"), ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()
