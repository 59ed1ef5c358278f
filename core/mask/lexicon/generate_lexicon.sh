#!/usr/bin/env bash
# Regenerates core/mask/lexicon_data.inc from the pinned word-list packages.
# The output is committed, so a build never needs the npm registry and the Windows
# cross build compiles the very same data. Needs hunspell-tr (scripts/deps.sh) and npm.
# Usage: generate_lexicon.sh [work dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-$here/../../../build/mask-lexicon}
mkdir -p "$work"
cp "$here/package.json" "$here/places.cjs" "$work/"
(cd "$work" && npm install --no-audit --no-fund --loglevel=error >/dev/null)
(cd "$work" && node places.cjs > places.json)
python3 "$here/generate_lexicon.py" /usr/share/hunspell/tr_TR.dic \
  "$work/node_modules/nlptoolkit-dictionary/turkish_dictionary.txt" \
  "$work/places.json" "$here/../lexicon_data.inc"
