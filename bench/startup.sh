#!/usr/bin/env bash
# The start-up time of zeljixo: the median wall time of the program starting
# and ending with nothing to do, beside that of /bin/true in the same run.
#
#   bench/startup.sh [PROGRAM] [RUNS]
#
# PROGRAM defaults to build/dist/zeljixo of this checkout, RUNS to 200. The two
# programs take turns, so that a busy moment of the machine weighs on both.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$here/build/dist/zeljixo}
runs=${2:-200}

if [[ ! -x $program ]]; then
  echo "startup.sh: no program at $program (build it first, or name it)" >&2
  exit 2
fi

# Microseconds, from the shell itself so that taking the time starts nothing.
now_us() {
  if [[ -n ${EPOCHREALTIME:-} ]]; then
    local t=${EPOCHREALTIME/[.,]/}
    echo $((10#$t))
  else
    echo $(($(date +%s%N) / 1000))
  fi
}

# The wall time of one run in microseconds; the program's output and exit
# status do not matter here (with nothing to do it reports so and exits 4).
time_one() {
  local start end
  start=$(now_us)
  "$@" >/dev/null 2>&1 </dev/null || true
  end=$(now_us)
  echo $((end - start))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# Variables of the search would steer it elsewhere.
unset QXMK QXPATH QXDEBUG QX_RTRACE_ON

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One run of each first, so that the files are in the page cache.
time_one "$program" >/dev/null
time_one /bin/true >/dev/null

for ((i = 0; i < runs; i++)); do
  time_one "$program" >>"$work/zeljixo.times"
  time_one /bin/true >>"$work/true.times"
done

zeljixo_us=$(median <"$work/zeljixo.times")
true_us=$(median <"$work/true.times")
printf 'runs:              %d each\n' "$runs"
printf 'zeljixo median:    %d.%03d ms\n' $((zeljixo_us / 1000)) $((zeljixo_us % 1000))
printf '/bin/true median:  %d.%03d ms\n' $((true_us / 1000)) $((true_us % 1000))
difference=$((zeljixo_us - true_us))
sign=""
if ((difference < 0)); then sign="-"; difference=$((-difference)); fi
printf 'difference:        %s%d.%03d ms\n' "$sign" $((difference / 1000)) $((difference % 1000))
