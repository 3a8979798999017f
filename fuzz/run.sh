#!/bin/sh
# Runs every fuzz target of a build for a bounded time, side by side in
# separate processes, each on a scratch copy of its seeds, and fails when any
# of them finds something. Prints per target the inputs run and the coverage
# reached. The whole run takes about as long as one target.
#   fuzz/run.sh BUILD_DIR [SECONDS]
# LYRA_FUZZ_JOBS limits how many targets run at once (default: all of them).
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-45}
top=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work/artifacts"

fuzz_one() {  # fuzz_one TARGET NAME: runs one target, leaves NAME.log and NAME.result
  # New inputs go into the scratch directory; the committed seeds are only read.
  mkdir -p "$work/$2"
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$1" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/$2-" \
       "$work/$2" "$top/fuzz/corpus/$2" >"$work/$2.log" 2>&1; then
    echo ok >"$work/$2.result"
  else
    echo FINDING >"$work/$2.result"
  fi
}

names=""
running=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  names="$names $name"
  if [ -n "${LYRA_FUZZ_JOBS:-}" ] && [ "$running" -ge "$LYRA_FUZZ_JOBS" ]; then
    wait
    running=0
  fi
  echo "fuzz: $name for ${seconds}s"
  fuzz_one "$target" "$name" &
  running=$((running + 1))
done
if [ -z "$names" ]; then
  echo "fuzz: no targets in $build/fuzz" >&2
  exit 1
fi
wait

status=0
summary=""
for name in $names; do
  log="$work/$name.log"
  result=$(cat "$work/$name.result" 2>/dev/null || echo FINDING)
  if [ "$result" != ok ]; then
    status=1
    echo "fuzz: $name found something; the end of its log:" >&2
    tail -n 60 "$log" >&2
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "$log" | tail -n 1 || true)
  cov=$(echo "$done_line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$done_line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  summary="$summary$(printf '%-12s %-8s execs %-10s cov %-6s ft %s' "$name" "$result" \
    "${execs:-?}" "${cov:-?}" "${ft:-?}")
"
done
echo "fuzz summary:"
printf '%s' "$summary"
exit $status
