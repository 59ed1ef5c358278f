#!/usr/bin/python3
"""Turn the marked-up documents under a set's docs/ into the scorer's JSON-lines corpus.

A labelled value is written ⟦TYPE|value⟧ in a document. The markers are taken
out, and each value becomes a span {"type","start","end"} in Unicode code
points of the unmarked text (end exclusive). Identifiers are checked (TCKN,
VKN, IBAN mod 97, card Luhn, MERSIS length, plate shape) so that a typo fails
the build instead of silently scoring the engine against a wrong label.

    build_marked_corpus.py SET                 write SET/corpus.jsonl from SET/docs/*.txt
    build_marked_corpus.py SET --check         only validate, write nothing
    build_marked_corpus.py --make TCKN 5       print valid example values (for writers)

SET is a set's folder, e.g. tests/mask_eval/independent.
"""
import json
import pathlib
import random
import re
import sys

TYPES = {"KISI", "TCKN", "VKN", "IBAN", "KART", "MERSIS", "TELEFON", "EPOSTA",
         "PLAKA", "PASAPORT", "DOGUM_TARIHI", "ADRES"}
MARK = re.compile(r"⟦([A-Z_]+)\|(.*?)⟧", re.S)


def digits(value):
    return re.sub(r"[\s\-.]", "", value)


def tckn_ok(d):
    if not re.fullmatch(r"[1-9]\d{10}", d):
        return False
    n = [int(c) for c in d]
    d10 = ((n[0] + n[2] + n[4] + n[6] + n[8]) * 7 - (n[1] + n[3] + n[5] + n[7])) % 10
    return n[9] == d10 and n[10] == sum(n[:10]) % 10


def vkn_check(first9):
    total = 0
    for i, c in enumerate(first9):
        t = (int(c) + 9 - i) % 10
        v = (t * 2 ** (9 - i)) % 9
        if t != 0 and v == 0:
            v = 9
        total += v
    return (10 - total % 10) % 10


def vkn_ok(d):
    return bool(re.fullmatch(r"\d{10}", d)) and int(d[9]) == vkn_check(d[:9])


def iban_ok(d):
    d = d.upper()
    if not re.fullmatch(r"[A-Z]{2}\d{2}[A-Z0-9]{10,30}", d):
        return False
    if d.startswith("TR") and len(d) != 26:
        return False
    moved = d[4:] + d[:4]
    return int("".join(str(int(c, 36)) for c in moved)) % 97 == 1


def luhn_ok(d):
    if not re.fullmatch(r"\d{13,19}", d):
        return False
    total = 0
    for i, c in enumerate(reversed(d)):
        v = int(c)
        if i % 2 == 1:
            v *= 2
            if v > 9:
                v -= 9
        total += v
    return total % 10 == 0


def mersis_ok(d):
    return bool(re.fullmatch(r"\d{16}", d))


# Plates use the Latin letters without Q, W, X; the letter count fixes the
# digit count (X 9999(9), XX 999(9), XXX 99(9)).
PLATE_DIGITS = {1: (4, 5), 2: (3, 4), 3: (2, 3)}


def plate_ok(value):
    m = re.fullmatch(r"(\d{2}) ?([A-PR-VYZ]{1,3}) ?(\d{2,5})", value)
    if not m or not 1 <= int(m.group(1)) <= 81:
        return False
    low, high = PLATE_DIGITS[len(m.group(2))]
    return low <= len(m.group(3)) <= high


TITLES = ("av.", "dr.", "prof.", "op.", "sayın", "bay", "bayan", "mr.", "mrs.", "ms.",
          "hanım", "hanımefendi", "bey", "abi", "abla", "usta", "efendi", "davacı", "davalı")


def name_ok(value):
    # Titles, role words and suffixes after an apostrophe stay outside the span.
    words = value.lower().split()
    return (words[0] not in TITLES and words[-1] not in TITLES
            and not re.search(r"['’]", value))


def phone_ok(value):
    count = len(re.sub(r"\D", "", value))
    return value[0] in "+0(" and value[-1].isdigit() and 10 <= count <= 13


def birth_date_ok(value):
    year = re.search(r"(19|20)\d\d$", value)
    return bool(year) and (re.fullmatch(r"\d{2}[./]\d{2}[./]\d{4}", value)
                           or re.fullmatch(r"\d{1,2} \w+ \d{4}", value))


CHECKS = {
    "KISI": name_ok,
    "TELEFON": phone_ok,
    "DOGUM_TARIHI": birth_date_ok,
    "TCKN": lambda v: tckn_ok(digits(v)),
    "VKN": lambda v: vkn_ok(digits(v)),
    "IBAN": lambda v: iban_ok(digits(v)),
    "KART": lambda v: luhn_ok(digits(v)),
    "MERSIS": lambda v: mersis_ok(digits(v)),
    "PLAKA": plate_ok,
    "EPOSTA": lambda v: bool(re.fullmatch(r"[^\s@]+@[^\s@]+\.[^\s@]+", v)),
    "PASAPORT": lambda v: bool(re.fullmatch(r"[A-Z0-9]{6,10}", v)),
}


def parse(path):
    raw = path.read_text(encoding="utf-8")
    # A document's first line names its kind: "#kind: dilekce".
    first, _, body = raw.partition("\n")
    m = re.fullmatch(r"#kind:\s*(\S+)", first.strip())
    if not m:
        raise ValueError(f"{path.name}: first line must be '#kind: <kind>'")
    kind = m.group(1)
    text, spans, pos = [], [], 0
    offset = 0  # code points emitted so far
    for mark in MARK.finditer(body):
        before = body[pos:mark.start()]
        text.append(before)
        offset += len(before)
        typ, value = mark.group(1), mark.group(2)
        if typ not in TYPES:
            raise ValueError(f"{path.name}: unknown type {typ!r} for {value!r}")
        if not value or value != value.strip():
            raise ValueError(f"{path.name}: {typ} value {value!r} is empty or has outer spaces")
        check = CHECKS.get(typ)
        if check and not check(value):
            raise ValueError(f"{path.name}: invalid {typ} {value!r}")
        spans.append({"type": typ, "start": offset, "end": offset + len(value)})
        text.append(value)
        offset += len(value)
        pos = mark.end()
    text.append(body[pos:])
    joined = "".join(text)
    for stray in ("⟦", "⟧"):
        if stray in joined:
            line = joined[:joined.index(stray)].count("\n") + 2
            raise ValueError(f"{path.name}: unbalanced marker near line {line}")
    return {"kind": kind, "id": path.stem, "text": joined, "spans": spans}


def make(kind, count):
    rng = random.Random()
    out = []
    while len(out) < count:
        if kind == "TCKN":
            n = [rng.randint(1, 9)] + [rng.randint(0, 9) for _ in range(8)]
            n.append(((n[0] + n[2] + n[4] + n[6] + n[8]) * 7 - (n[1] + n[3] + n[5] + n[7])) % 10)
            n.append(sum(n) % 10)
            out.append("".join(map(str, n)))
        elif kind == "VKN":
            f = "".join(str(rng.randint(0, 9)) for _ in range(9))
            out.append(f + str(vkn_check(f)))
        elif kind == "IBAN":
            bank = rng.choice(["00010", "00012", "00015", "00046", "00062", "00064", "00067", "00111", "00134", "00206", "00205", "00203"])
            bban = bank + "0" + "".join(str(rng.randint(0, 9)) for _ in range(16))
            chk = 98 - int("".join(str(int(c, 36)) for c in bban + "TR00")) % 97
            out.append(f"TR{chk:02d}{bban}")
        elif kind == "KART":
            body = rng.choice(["4", "5" + str(rng.randint(1, 5))])
            body += "".join(str(rng.randint(0, 9)) for _ in range(15 - len(body)))
            for last in range(10):
                if luhn_ok(body + str(last)):
                    out.append(body + str(last))
                    break
        elif kind == "MERSIS":
            out.append("0" + "".join(str(rng.randint(0, 9)) for _ in range(15)))
        else:
            raise SystemExit(f"--make knows TCKN, VKN, IBAN, KART, MERSIS, not {kind}")
    return out


def main(argv):
    if argv[:1] == ["--make"]:
        print("\n".join(make(argv[1], int(argv[2]) if len(argv) > 2 else 1)))
        return 0
    if not argv or argv[0].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 2
    docs_dir = pathlib.Path(argv[0]) / "docs"
    out = pathlib.Path(argv[0]) / "corpus.jsonl"
    argv = argv[1:]
    paths = sorted(docs_dir.glob("*.txt"))
    if not paths:
        print(f"no documents under {docs_dir}", file=sys.stderr)
        return 1
    docs = []
    try:
        for p in paths:
            docs.append(parse(p))
    except ValueError as e:
        print(f"build_marked_corpus: {e}", file=sys.stderr)
        return 1
    if argv[:1] != ["--check"]:
        with out.open("w", encoding="utf-8") as f:
            for d in docs:
                f.write(json.dumps(d, ensure_ascii=False) + "\n")
    counts, kinds = {}, {}
    for d in docs:
        kinds[d["kind"]] = kinds.get(d["kind"], 0) + 1
        for s in d["spans"]:
            counts[s["type"]] = counts.get(s["type"], 0) + 1
    print(f"{len(docs)} documents, {sum(counts.values())} spans: "
          + ", ".join(f"{k} {v}" for k, v in sorted(counts.items())))
    print("kinds: " + ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
