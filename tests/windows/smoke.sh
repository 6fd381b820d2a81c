#!/usr/bin/env bash
# The Windows tree as a user runs it, under wine: the help in two languages,
# a start without a kernel (exit status, console text, event-log record), the
# start-up options, an option file, a logging configuration file, a job's
# life on the local grid (submit with wait, a command, status, kill,
# results), and the self-closing message box on a virtual display.
# Usage: smoke.sh DIST MESSAGE_BOX_CHECK
# WINEPREFIX names the wine prefix to use (tools/test-windows.sh makes one).
set -uo pipefail
dist=$(cd "$1" && pwd)
message_box_check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
program=$dist/zeljixo.exe

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEDEBUG=-all
unset LC_ALL LC_MESSAGES LC_CTYPE QXMK QXPATH QXDEBUG

passed=0
failed=0
check() {  # check NAME CONDITION-RESULT
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1"
    [ -f "$scratch/out" ] && { echo "--- standard output"; cat "$scratch/out"; }
    [ -f "$scratch/err" ] && { echo "--- standard error"; head -c 4000 "$scratch/err"; }
  fi
}
# run DIRECTORY ARGS...: the program's output in out and err (line ends as
# the C runtime writes them, CR LF, made LF), its status in status.
run() {
  local directory=$1
  shift
  (cd "$directory" && wine "$@" >"$scratch/out.raw" 2>"$scratch/err.raw" </dev/null)
  status=$?
  tr -d '\r' <"$scratch/out.raw" >"$scratch/out"
  tr -d '\r' <"$scratch/err.raw" >"$scratch/err"
}
holds() { grep -qE -- "$2" "$scratch/$1"; }

# --- the help, in English and in Italian ------------------------------------
LANG=en_US.UTF-8 run "$scratch" "$program" -help
holds out '^Zeljixo Utility Version 9\.30 \(build date: Sep  9 2011\)$' && holds out '^Usage:$' &&
  holds out 'zeljixo -GRIDSUBMITPGM <zel_program>' && [ "$status" -eq 0 ]
check "help in English" $?

LANG=it_IT.UTF-8 run "$scratch" "$program" -help
holds out '^Utilizzo:$' && holds out 'versione 9\.30' && [ "$status" -eq 0 ]
check "help in Italian" $?

# --- no kernel beside the program -------------------------------------------
mkdir -p "$scratch/alone"
cp "$program" "$scratch/alone/zeljixo.exe"
WINEDEBUG=+eventlog run "$scratch/alone" ./zeljixo.exe -help
failure='[^"]+:  [A-Z]:\\.*\\alone\\core\\zelext\\qxmk\.dll'
[ "$status" -eq 1 ] && ! holds out 'Zeljixo Utility' && holds err "^${failure}\$"
check "a missing kernel: exit status 1 and the text on the console" $?
# The record: source "Zel", an error (1) of category 0 with the event id, the
# user's security identifier (not a null one) and the one text.
holds err 'RegisterEventSourceA \(\(null\),"Zel"\)' &&
  holds err 'ReportEventA \([0-9A-F]+,0x0001,0x0000,0xc0000960,0*[1-9A-F][0-9A-F]*,0x0001,0x00000000,' &&
  holds err "err:eventlog:ReportEventW L\"${failure//\\\\/\\\\\\\\}\""
check "a missing kernel: the event-log record" $?

# --- start-up options reach the kernel through the process environment -------
run "$scratch" "$program" -set QXDEBUG 1 -rtrace -help
holds err '^qxmkd: ' && holds out '^Usage:$' && [ "$status" -eq 0 ]
check "-set QXDEBUG selects the debug kernel, -rtrace traces" $?

# --- an option file ---------------------------------------------------------
mkdir -p "$scratch/options"
printf -- '-GRIDSTAGECMD ftp\n-VERBOSE\n' >"$scratch/options/ZELJIXO.CFG"
LANG=en_US.UTF-8 run "$scratch/options" "$program"
holds out '^Resulting command arguments:$' && holds out '^1:-GRIDSTAGECMD$' && holds out '^2:ftp$' &&
  holds out '^3:-VERBOSE$' && holds out '^ ERROR:Invalid file staging command\.' && [ "$status" -eq 4 ]
check "the option file's options merged, echoed and checked" $?

# --- a logging configuration file -------------------------------------------
cat >"$scratch/options/log.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <appender name="all" class="ConsoleAppender">
    <layout class="PatternLayout"><param name="ConversionPattern" value="[%p] %m"/></layout>
  </appender>
  <root><level value="INFO"/><appender-ref ref="all"/></root>
</configuration>
EOF
LANG=en_US.UTF-8 run "$scratch/options" "$program" -LOGCONFIGLOC log.xml -GRIDSTAGECMD ftp
holds out '^\[ERROR\] Invalid file staging command\.' && [ "$status" -eq 4 ]
check "LOGCONFIGLOC replaces the built-in logging configuration" $?

# --- jobs on the local grid -------------------------------------------------
# Output goes to files, never to a pipe: wine hands a process's Unix
# descriptors on to the detached runner, so a pipe would stay open until
# the job ends.
grid=$scratch/grid
mkdir -p "$grid/work" "$grid/results"
export ZELJIXO_GRID_STATE="$grid/state"
work=$(winepath -w "$grid/work")
grid_run() {  # grid_run ARGS...: the program on the default local grid
  LANG=en_US.UTF-8 run "$grid" "$program" -GRIDAPPSERVER "ZelApp - Local Grid" -GRIDWORK "$work" "$@"
}
job_id() { grep -oE 'local-[0-9]{14}-[0-9a-f]{8}' "$scratch/out" | head -n 1; }

printf '@echo off\r\necho report from %%~nx0 with %%1\r\nexit /b 3\r\n' >"$grid/report.bat"
grid_run -GRIDSUBMITPGM report.bat -GRIDZELOPTS first -GRIDWAIT
done_id=$(job_id)
user_dir=$(ls -d "$grid/work"/*/ | head -n 1)
done_dir=$(ls -d "$user_dir"*_report | head -n 1)
[ "$status" -eq 0 ] && holds out '^Waiting for grid job to complete\.\.\.$' && holds out '^Grid job complete\.$' &&
  [ -f "$done_dir/time.end.3" ] && [ -f "$done_dir/job.id.$done_id" ] && ls "$done_dir"/host.* >/dev/null &&
  grep -q 'report from report.bat with first' "$done_dir/report.log"
check "a program submitted with the wait runs under cmd.exe and leaves its markers" $?

grid_run -GRIDRUNCMD 'echo from the command & exit 5' -GRIDWAIT
command_dir=$(ls -d "$user_dir"*_RUNCMD | head -n 1)
[ "$status" -eq 0 ] && [ -f "$command_dir/time.end.5" ] && grep -q 'from the command' "$command_dir/runcmd.log"
check "a command runs through cmd.exe" $?

# A job that leaves a second process behind; the kill ends both.
printf '@echo off\r\nstart /b ping -n 300 127.0.0.1 >nul\r\nping -n 300 127.0.0.1 >nul\r\n' >"$grid/sleeper.bat"
grid_run -GRIDSUBMITPGM sleeper.bat
running_id=$(job_id)
sleeper_dir=$(ls -d "$user_dir"*_sleeper | head -n 1)
[ "$status" -eq 0 ] && [ -n "$running_id" ]
check "a program submitted without the wait starts" $?

grid_run -GRIDGETSTATUS ALL
holds out "^  $done_id \\(report\\) is Finished: .*RC:3\$" && holds out "^  $running_id \\(sleeper\\) is Running: " &&
  [ "$status" -eq 0 ]
check "the status of a finished and a running job" $?

grid_run -GRIDKILLJOB "$running_id"
pings=$(pgrep -fc 'ping.exe -n 300' || true)
[ "$status" -eq 0 ] && holds out "^Termination requested for job ID $running_id\\.\$" &&
  [ -f "$sleeper_dir/time.end.143" ] && [ "$pings" -eq 0 ]
check "a kill ends every process of the job and marks its end" $?

grid_run -GRIDGETRESULTS ALL -GRIDRESULTSDIR "$(winepath -w "$grid/results")\\"
collected=$grid/results/$(basename "$done_dir")
[ "$status" -eq 0 ] && [ ! -e "$done_dir" ] && [ ! -e "$sleeper_dir" ] && [ -f "$collected/report.log" ] &&
  [ ! -e "$collected/time.end.3" ] && tr -d '\r' <"$collected/job.info" | grep -q "^Job ID:                 $done_id\$" &&
  tr -d '\r' <"$collected/job.info" | grep -q '^Return code:            3$'
check "the results are collected with their job information" $?
unset ZELJIXO_GRID_STATE

# --- the self-closing message box -------------------------------------------
# The wine server of the prefix keeps the display (or none) of the process
# that started it: the box's run waits for it to end and starts its own.
rm -f "$scratch/out" "$scratch/err"
wineserver -w
xvfb-run -a wine "$message_box_check" >"$scratch/box" 2>&1
box_status=$?
[ "$box_status" -eq 0 ] || cat "$scratch/box"
check "the message box closes itself on a virtual display" "$box_status"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
