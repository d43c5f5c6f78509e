#!/usr/bin/env bash
# Runs every fuzz target in fuzz/ (or only the TARGETs named) for SECONDS each, one at a time
# and at the lowest CPU priority, on its seed corpus (fuzz/corpus/NAME, read only) and the
# inputs found so far (BUILD/fuzz-corpus/NAME), with fuzz/NAME.dict when there is one. Crashes
# land in BUILD/fuzz-artifacts/NAME/. Prints the executions of each; exits 1 when a target found
# anything.
set -uo pipefail

bin=${1:?usage: run-fuzz.sh BUILD_BIN_DIR [SECONDS [TARGET...]]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$bin/.." && pwd)
failed=0

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for source in "$root"/fuzz/*_fuzz.cpp; do names+=("$(basename "$source" .cpp)"); done
fi

for name in "${names[@]}"; do
  if [ ! -x "$bin/$name" ]; then
    echo "fuzz: $name was not built" >&2
    failed=1
    continue
  fi
  work="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts" "$root/fuzz/corpus/$name"
  options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts")
  [ -f "$root/fuzz/$name.dict" ] && options+=(-dict="$root/fuzz/$name.dict")
  log="$build/fuzz-$name.log"
  nice -n 19 "$bin/$name" "${options[@]}" "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $status -ne 0 ]; then
    echo "fuzz: $name FOUND A FAULT after ${runs:-?} executions (status $status); see $log and $artifacts"
    failed=1
  else
    echo "fuzz: $name ${runs:-?} executions in ${seconds}s, nothing found"
  fi
done
exit $failed
