#!/bin/sh
# Runs every fuzz target of a build for a bounded time, each on a scratch copy
# of its seeds, and fails on the first finding. Prints per target the inputs
# run and the coverage reached.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-45}
top=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-work"
rm -rf "$work"
mkdir -p "$work"

status=0
summary=""
count=0
for target in "$build"/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target" _fuzz)
  count=$((count + 1))
  seeds="$top/fuzz/corpus/$name"
  mkdir -p "$work/$name" "$work/artifacts"
  log="$work/$name.log"
  echo "fuzz: $name for ${seconds}s"
  # New inputs go into the scratch directory; the committed seeds are only read.
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" \
       "$work/$name" "$seeds" >"$log" 2>&1; then
    result=ok
  else
    result=FINDING
    status=1
    tail -n 60 "$log" >&2
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "$log" | tail -n 1 || true)
  cov=$(echo "$done_line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$done_line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
  line=$(printf '%-12s %-8s execs %-10s cov %-6s ft %s' "$name" "$result" "${execs:-?}" \
    "${cov:-?}" "${ft:-?}")
  echo "$line"
  summary="$summary$line
"
done
if [ "$count" = 0 ]; then
  echo "fuzz: no targets in $build/fuzz" >&2
  exit 1
fi
echo "fuzz summary:"
printf '%s' "$summary"
exit $status
