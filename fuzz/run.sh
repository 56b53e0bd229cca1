#!/usr/bin/env bash
# make fuzz: every fuzz target for a set time, with AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   bash fuzz/run.sh BUILD [SECONDS_PER_TARGET] [TARGET...]
# Builds the targets with clang in BUILD/fuzz, makes the seed corpora there,
# first runs every committed regression input (fuzz/regressions/TARGET/) once,
# then fuzzes each target. The growing corpus stays in BUILD/fuzz/corpus,
# crash inputs land in BUILD/fuzz/artifacts/TARGET/, and BUILD/fuzz/summary.md
# lists executions and findings. Exit status 1 when anything crashed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(dirname "$here")"
mkdir -p "${1:-build}"
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-600}"
shift $(( $# > 2 ? 2 : $# ))
all_targets=(fuzz_package fuzz_extract_zip fuzz_write_archive fuzz_picture_decoders fuzz_cover_picture fuzz_texts fuzz_pe_resources fuzz_uninstall_record)
targets=("${@:-${all_targets[@]}}")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
work="$build/fuzz"

command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (apt-get install clang)" >&2; exit 1; }
# Configured on every run (quick when nothing changed), so that a target
# added since the last run exists.
CC=clang CXX=clang++ cmake -S "$here" -B "$work" -DCMAKE_BUILD_TYPE= > "$work.configure.log" 2>&1 || {
  cat "$work.configure.log"; exit 1; }
cmake --build "$work" -j"${JOBS:-2}" --target "${targets[@]}" make_picture_seeds make_pe_seeds > "$work/build.log" 2>&1 || {
  tail -40 "$work/build.log"; exit 1; }

# Seeds: made by our own scripts, the same on every run.
seeds="$work/seeds"
python3 "$here/make_seeds.py" "$seeds" "$repo/config/integrity-salt"
"$work/make_picture_seeds" "$seeds"
"$work/make_pe_seeds" "$seeds"
# The i686 stub, when built: the executable the packer edits most.
stub="$build/win32/platform/win32/zipsetup-stub.exe"
if [ -f "$stub" ]; then cp "$stub" "$seeds/fuzz_pe_resources/zipsetup-stub.exe"; fi

summary="$work/summary.md"
{
  echo "# Fuzzing run $(date -u '+%Y-%m-%d %H:%M UTC'), ${seconds} s per target"
  echo
  echo "| target | seconds | executions | exec/s | corpus | regression inputs | crashes | slow units |"
  echo "|---|---|---|---|---|---|---|---|"
} > "$summary"
failed=0
for target in "${targets[@]}"; do
  bin="$work/$target"
  corpus="$work/corpus/$target"
  artifacts="$work/artifacts/$target"
  regressions="$here/regressions/$target"
  mkdir -p "$corpus" "$artifacts" "$seeds/$target"
  inputs=("$seeds/$target")
  [ -d "$regressions" ] && inputs+=("$regressions")
  common=(-timeout=20 -rss_limit_mb=2560 -malloc_limit_mb=2048 -artifact_prefix="$artifacts/"
          -print_final_stats=1)
  log="$work/$target.log"
  regression_count=0
  if [ -d "$regressions" ]; then
    regression_count=$(find "$regressions" -type f | wc -l)
    # Every input that once crashed must now pass.
    if [ "$regression_count" -gt 0 ] &&
       ! "$bin" "${common[@]}" -runs=0 $(find "$regressions" -type f | sort) > "$log.regressions" 2>&1; then
      echo "fuzz: $target fails on a regression input, see $log.regressions" >&2
      failed=1
    fi
  fi
  # Failures: crash-, leak-, timeout- and oom- inputs. A slow-unit input (one
  # run over 10 s, usually the machine's load) is listed, not counted.
  failures() { find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l; }
  before=$(failures)
  slow_before=$(find "$artifacts" -type f -name 'slow-unit-*' | wc -l)
  status=0
  "$bin" "${common[@]}" -max_total_time="$seconds" "$corpus" "${inputs[@]}" > "$log" 2>&1 || status=$?
  after=$(failures)
  slow=$(( $(find "$artifacts" -type f -name 'slow-unit-*' | wc -l) - slow_before ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  size=$(find "$corpus" -type f | wc -l)
  crashes=$((after - before))
  echo "| $target | $seconds | ${execs:-?} | ${rate:-?} | $size | $regression_count | $crashes | $slow |" >> "$summary"
  echo "fuzz: $target: ${execs:-?} executions (${rate:-?}/s), corpus $size, new crash inputs $crashes, slow units $slow"
  if [ $status -ne 0 ] || [ $crashes -gt 0 ]; then
    echo "fuzz: $target found a failure, see $log and $artifacts" >&2
    grep -m3 -E 'ERROR|runtime error|deadly signal' "$log" >&2 || true
    failed=1
  fi
done
cat "$summary"
exit $failed
