#!/usr/bin/env bash
# Generates the synthetic corpus and fails when the engine scores below its quality targets.
# Usage: run_eval.sh <work dir> <mask_eval binary> [documents] [seed]
# Installs the corpus generator's npm dependencies into <work dir>; exits 77 (a skip for
# ctest) only when the npm registry cannot be reached.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
scorer=$2
documents=${3:-400}
seed=${4:-20261215}

mkdir -p "$work"
cp "$here/package.json" "$here/generate_corpus.mjs" "$work/"
"$here/../../../scripts/npm-install-or-skip.sh" "$work" @faker-js/faker
(cd "$work" && node generate_corpus.mjs "$documents" "$seed" > corpus.jsonl)
"$scorer" "$work/corpus.jsonl" --check --show 3
