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
if [[ ! -d "$work/node_modules/@faker-js/faker" ]]; then
  if ! (cd "$work" && timeout 300 npm install --no-audit --no-fund --loglevel=error >npm.log 2>&1); then
    if ! timeout 60 npm ping >/dev/null 2>&1; then
      echo "SKIPPED: the npm registry is unreachable, so the corpus generator cannot be installed"
      exit 77
    fi
    cat "$work/npm.log"
    echo "npm install failed although the registry answers"
    exit 1
  fi
fi
(cd "$work" && node generate_corpus.mjs "$documents" "$seed" > corpus.jsonl)
"$scorer" "$work/corpus.jsonl" --check --show 3
