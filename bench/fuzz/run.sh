#!/usr/bin/env bash
# Fuzzes every harness of tests/fuzz/ with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, one after the other:
#   bench/fuzz/run.sh [SECONDS_PER_TARGET] [TARGET…]      (default 300 s, all targets)
#   FUZZ_BUILD_DIR=build-fuzz FUZZ_JOBS=1 bench/fuzz/run.sh 600 core_requests
# Builds with clang in its own folder (FUZZ_BUILD_DIR, default build-fuzz).
# New corpus entries are kept in <build>/corpus/<target>/ (the committed seeds
# in tests/fuzz/corpus/ are read, never written); crashes land in
# <build>/artifacts/<target>/ and end the script with status 1. Per target it
# prints executions, coverage (edges) and features from libFuzzer's own report.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-300}
shift || true
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(update_manifest minisign semver rfc3339 url_template zip_extract handover asset_path
           vault_file core_requests mask_round_trip mask_values docx_part udf_content document_file)
fi

./scripts/deps.sh
source scripts/install-missing.sh
# clang and its runtime libraries (libFuzzer, the sanitizers)
install_missing fuzz clang libclang-rt-dev

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSAKLAVAR_FUZZ=ON -DENABLE_SANITIZERS=ON -DSAKLAVAR_BUILD_BENCH=OFF
fi
cmake --build "$build" --parallel "${FUZZ_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

status=0
summary=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz-$target.log"
  echo "fuzz: $target for ${seconds}s"
  # detect_leaks=0: harnesses keep their state (a vault, a table) in statics on purpose.
  if ! ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/binaries/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
      -timeout=10 -artifact_prefix="$artifacts/" "$corpus" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    status=1
    echo "fuzz: $target FOUND A FAULT; see $log and $artifacts/" >&2
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -n1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p' <<<"$last")
  summary+=("$(printf '%-16s %12s execs  cov %6s  ft %6s  corpus %s' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}")")
done
printf '%s\n' "${summary[@]}"
exit $status
