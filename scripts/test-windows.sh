#!/usr/bin/env bash
# Runs the Windows build under Wine in a throwaway prefix: checks the plug-in DLL's exports and
# imports, prints every example job and makes, validates and converts a private record with
# kvrend.exe and with the Linux kvrend, compares the bytes, then runs the Windows test program
# on the simulated machine and again with KVREND_PLATFORM=real.
#   scripts/test-windows.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: scripts/test-windows.sh WINDOWS_BUILD LINUX_BUILD" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
win=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
wine=$(command -v wine64 || true)
if [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; fi
if [ -z "$wine" ]; then
  echo "test-windows: wine64 is not installed (scripts/install-deps.sh --windows)" >&2
  exit 1
fi
wineserver=$(command -v wineserver || true)
if [ -z "$wineserver" ] && [ -x /usr/lib/wine/wineserver64 ]; then wineserver=/usr/lib/wine/wineserver64; fi
objdump=x86_64-w64-mingw32-objdump

# A fresh prefix each run, under the build tree; no dialogs, no debug channels.
export WINEPREFIX="$win/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Ends this prefix's own server (and what still runs in it) so the folder can go.
end_prefix() {
  if [ -d "$WINEPREFIX" ] && [ -n "$wineserver" ]; then "$wineserver" -k 2> /dev/null || true; fi
  if [ -n "$wineserver" ]; then "$wineserver" -w 2> /dev/null || true; fi
  rm -rf "$WINEPREFIX"
}
end_prefix
mkdir -p "$WINEPREFIX"
# One server for the whole run: a server that ends between two quick starts can drop the next.
if [ -n "$wineserver" ]; then "$wineserver" -p; fi
scratch="$win/test-windows"
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() {
  echo "test-windows: FAILED: $*" >&2
  failed=1
}

# The plug-in DLL: exactly the two entry points, and no DLL a Windows machine would lack.
dll="$win/bin/kvrend01.dll"
exports=$("$objdump" -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
  on && /^[ \t]*\[/ {print $NF; next} on {on = 0}' | sort | tr '\n' ' ')
echo "kvrend01.dll exports: $exports"
[ "$exports" = "DllCanUnloadNow DllGetClassObject " ] || fail "kvrend01.dll exports $exports"
system_dlls=" KERNEL32.dll msvcrt.dll ADVAPI32.dll bcrypt.dll dbghelp.dll USER32.dll ole32.dll "
for module in kvrend01.dll kvplatform.dll kvrend.exe; do
  imports=$("$objdump" -p "$win/bin/$module" | awk '/DLL Name:/ {print $3}' | tr '\n' ' ')
  echo "$module imports: $imports"
  for i in $imports; do
    case "$system_dlls" in *" $i "*) continue ;; esac
    [ "$i" = kvplatform.dll ] && [ "$module" != kvplatform.dll ] && continue
    fail "$module imports $i"
  done
done

run_windows() { (cd "$win/bin" && "$wine" ./kvrend.exe "$@" < /dev/null); }
run_linux() { "$linux/bin/kvrend" "$@" < /dev/null; }
# Wine itself now and then fails a start or an exit (its server connection, its loader's check
# at exit): such a run is made once more, and counted.
wine_retries=0
run_windows_to() {  # OUT ERR ARGS...
  local out=$1 err=$2 rc=0
  shift 2
  run_windows "$@" > "$out" 2> "$err" || rc=$?
  if grep -qE '^wine client error|^Inconsistency detected by ld\.so' "$err"; then
    wine_retries=$((wine_retries + 1))
    rc=0
    run_windows "$@" > "$out" 2> "$err" || rc=$?
  fi
  return "$rc"
}

started=$(date +%s)
run_windows --version > /dev/null 2>&1 || true  # makes the prefix
echo "wine prefix made in $(($(date +%s) - started)) s"

# The same bytes on both systems.
compare() {
  local name=$1
  shift
  local l="$scratch/$name.linux" w="$scratch/$name.windows"
  local lrc=0 wrc=0
  run_linux "$@" > "$l" 2> "$l.err" || lrc=$?
  run_windows_to "$w" "$w.err" "$@" || wrc=$?
  local ls ws lm wm verdict=same
  ls=$(stat -c %s "$l")
  ws=$(stat -c %s "$w")
  lm=$(md5sum < "$l" | cut -c1-32)
  wm=$(md5sum < "$w" | cut -c1-32)
  if [ "$lrc" -ne 0 ] || [ "$wrc" -ne 0 ] || ! cmp -s "$l" "$w"; then verdict=DIFFERENT; fi
  printf '%-26s %8s %s %8s %s %s\n' "$name" "$ls" "$lm" "$ws" "$wm" "$verdict"
  [ "$verdict" = same ] || fail "$name (exit $lrc/$wrc, see $l and $w)"
}
printf '%-26s %8s %-32s %8s %-32s\n' "output" "Linux" "MD5 (Linux)" "Windows" "MD5 (Windows)"
for job in "$source_dir"/examples/job-*.json; do
  compare "print $(basename "$job" .json)" print --job "$job" -o -
done
compare "devmode default" devmode default -o -
run_linux devmode default -o "$scratch/default.bin"
compare "devmode validate" devmode validate "$scratch/default.bin" -o -
compare "devmode convert" devmode convert "$scratch/default.bin" -o -

# The plug-in's COM contract, loaded by full path on each system: the two probes' transcripts
# (every result, out pointer, reference count, GetInfo answer and unload answer) are the same.
probe_linux="$scratch/com-probe.linux" probe_windows="$scratch/com-probe.windows"
win_bin_dos="Z:$(printf '%s' "$win/bin" | tr / '\\')"  # Wine's drive Z: is the host's root
if "$linux/bin/kvrend_com_probe" "$linux/bin/libkvrend01.so" > "$probe_linux" 2>&1 &&
  (cd "$win/bin" && "$wine" ./kvrend_com_probe.exe "$win_bin_dos\\kvrend01.dll" < /dev/null) \
    > "$probe_windows" 2>&1 && cmp -s "$probe_linux" "$probe_windows"; then
  echo "COM contract: the same $(wc -l < "$probe_linux") answers on both systems"
else
  fail "COM contract (see $probe_linux and $probe_windows)"
fi

# Damaged and hostile input: the same exit status, output and messages on both systems.
hostile="$scratch/hostile"
mkdir -p "$hostile"
perl "$source_dir/scripts/hostile-cases.pl" "$source_dir" "$hostile" "$scratch/default.bin" \
  > "$hostile/cases.txt" || fail "scripts/hostile-cases.pl"
cases=0 refused=0 differ=0
while IFS=$'\t' read -r -a c; do
  name=${c[0]}
  args=("${c[@]:1}")
  n=$((cases += 1))
  lrc=0 wrc=0
  run_linux "${args[@]}" > "$hostile/$n.linux" 2> "$hostile/$n.linux.err" || lrc=$?
  run_windows_to "$hostile/$n.windows" "$hostile/$n.windows.err" "${args[@]}" || wrc=$?
  [ "$lrc" -ne 0 ] && refused=$((refused + 1))
  if [ "$lrc" -ne "$wrc" ] || ! cmp -s "$hostile/$n.linux" "$hostile/$n.windows" ||
    ! cmp -s "$hostile/$n.linux.err" "$hostile/$n.windows.err"; then
    differ=$((differ + 1))
    fail "hostile case $n, $name: exit $lrc/$wrc (see $hostile/$n.*)"
  fi
done < "$hostile/cases.txt"
echo "hostile input: $cases cases (fuzz seeds, damaged records), $refused refused," \
  "$differ with a different outcome"

# Jobs that call the outside components: the same stream and the same recorded calls on Linux,
# on Windows with the simulated components, and on Windows with the components as real DLLs
# loaded by full path by the system's loader (KVREND_PLATFORM=modules). A capture file's name
# and a printer handle's value change from run to run on any system, a component's file is its
# DLL image where the simulated one has a placeholder ("MZ"), and the usage-data server is a
# file only when it is real: those are left out.
components="$scratch/components"
mkdir -p "$components"
perl "$source_dir/scripts/component-jobs.pl" "$source_dir" "$components" > "$components/jobs.txt" ||
  fail "scripts/component-jobs.pl"
steady() {
  perl -MJSON::PP -e '
    local $/;
    my $json = JSON::PP->new->canonical->pretty;
    my $m = $json->decode(<STDIN>);
    # The usage-data server DLL is a file of the machine only when it is real.
    $m->{files} = [grep { $_->{path} !~ /\\KVUSAGE\.DLL$/ } @{$m->{files} || []}];
    for my $f (@{$m->{files}}) {
      if (($f->{hex} // "") =~ /^4d5a/) { delete $f->{hex}; $f->{text} = "MZ"; }
    }
    my $o = $m->{outside} || {};
    $_->{path} =~ s/VX_[0-9A-F]+\.tmp/VX_.tmp/ for @{$o->{encryptionCalls} || []};
    $_->{printer} = 0 for @{$o->{miniInstallerCalls} || []};
    print $json->encode($m);' < "$1"
}
while IFS=$'\t' read -r name machine job loads; do
  base="$components/$name"
  rcs=""
  for run in linux windows real; do
    rc=0
    args=(print --machine "$machine" --job "$job" -o "$base.$run.prn" --machine-out "$base.$run.json")
    case $run in
      linux) run_linux "${args[@]}" > /dev/null 2> "$base.$run.err" || rc=$? ;;
      windows) run_windows_to /dev/null "$base.$run.err" "${args[@]}" || rc=$? ;;
      real) WINEDEBUG=+loaddll KVREND_PLATFORM=modules run_windows_to /dev/null "$base.$run.err" \
        "${args[@]}" || rc=$? ;;
    esac
    rcs="$rcs$rc"
    # ...and the system's loader really loaded each component by its path on the machine.
    if [ "$run" = real ]; then
      for dll in $loads; do
        grep -qF "\\\\$dll\" at" "$base.$run.err" ||
          fail "component job $name: the system did not load $dll"
      done
    fi
    steady "$base.$run.json" > "$base.$run.steady.json" 2> /dev/null || true
  done
  if [ "$rcs" = 000 ] && cmp -s "$base.linux.prn" "$base.windows.prn" &&
    cmp -s "$base.linux.prn" "$base.real.prn" &&
    cmp -s "$base.linux.steady.json" "$base.windows.steady.json" &&
    cmp -s "$base.linux.steady.json" "$base.real.steady.json"; then
    printf 'components %-8s %6s bytes %s, the same calls with real %s\n' "$name" \
      "$(stat -c %s "$base.linux.prn")" "$(md5sum < "$base.linux.prn" | cut -c1-32)" "$loads"
  else
    fail "component job $name (exit $rcs, see $base.*)"
  fi
done < "$components/jobs.txt"

# The test program (what needs Ghostscript, CUPS or POSIX processes is left out at build time,
# see tests/windows_left_out.cmake).
echo "test program: $(wc -l < "$win/bin/kvrend_tests_left_out.txt") test files left out" \
  "(listed in $win/bin/kvrend_tests_left_out.txt)"
# Twice: on the simulated machine, then with every facility that has one on the system's own.
# A run that ends without a test reporting a failure ended in Wine (seen once in a death test's
# parent): it is made once more, and counted.
run_tests() {  # PLATFORM LOG
  (cd "$win/bin" && KVREND_PLATFORM=$1 timeout 900 "$wine" ./kvrend_tests.exe \
    < /dev/null > "$2" 2>&1)
}
for platform in sim real; do
  log="$scratch/kvrend_tests_$platform.log"
  echo "test program, KVREND_PLATFORM=$platform:"
  ok=1
  run_tests "$platform" "$log" || ok=0
  if [ "$ok" -eq 0 ] && ! grep -q '^\[  FAILED  \]' "$log"; then
    wine_retries=$((wine_retries + 1))
    mv "$log" "$log.first"
    ok=1
    run_tests "$platform" "$log" || ok=0
  fi
  if [ "$ok" -eq 1 ]; then
    grep -E '^\[  (PASSED|SKIPPED) ' "$log" | sort -u || true
  else
    tail -n 40 "$log"
    fail "kvrend_tests.exe with KVREND_PLATFORM=$platform (the whole output is in $log)"
  fi
done

end_prefix
echo "Wine's own start or exit failures, run again: $wine_retries"
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "test-windows: the Windows build gives the same bytes as the Linux build"
