#!/usr/bin/env python3
"""The job directory scan at scale: status and results over many ended jobs.

    bench/scan.py [--program PROGRAM] [--jobs N] [--results-jobs M] [--runs R]

Lays out N ended job directories (each with its markers, a program and a log)
and reports, as medians over R runs taken in turns in one go:
  - -GRIDGETSTATUS ALL from the markers alone, beside `find DIR -mindepth 2
    -maxdepth 2` over the same tree (target: at most 2x find). DIR is the
    user directory, so that find lists what the scan reads: every job
    directory and the entries in it;
  - the same with the local grid's live state of every job (target: at most
    3x find);
  - the peak memory of the status for N jobs and for N/10 jobs (target: the
    larger within 10% of the smaller);
  - -GRIDGETRESULTS ALL over M jobs, beside `cp -r` of the same tree.
PROGRAM defaults to build/dist/zeljixo of this checkout; N to 10000, M to
1000, R to 5. Use a Release build for figures worth quoting.
"""
import argparse
import os
import pathlib
import pwd
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent.parent
LOCAL_GRID = "ZelApp - Local Grid"


def job_id(number):
    return f"local-20261201100000-{number:08x}"


def lay_out(user_directory, count, state_root=None):
    """count ended jobs under user_directory; their live state too when asked."""
    user_directory.mkdir(parents=True, exist_ok=True)
    for number in range(count):
        directory = user_directory / f"ZELJIXO-2026-12-01_10.{number // 60000 % 60:02d}.{number // 1000 % 60:02d}.{number % 1000:03d}_job{number}"
        directory.mkdir()
        for marker in (f"job.id.{job_id(number)}", "host.node1", "time.end.0"):
            (directory / marker).write_text(" \n")
        (directory / "prog.sh").write_text("echo hello\n")
        (directory / "prog.log").write_text("hello\n")
        if state_root is not None:
            state = state_root / "jobs" / job_id(number)
            state.mkdir(parents=True)
            (state / "state").write_text(
                f"state=finished\nname=job{number}\nhost=node1\nsubmitted=1796112000.000000\n"
                "started=1796112001.000000\nended=1796112002.000000\nrc=0\n")


def timed(command, env, cwd):
    """Wall time and peak resident memory (KiB) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) not in (0, 4):
        raise SystemExit(f"scan.py: {command[0]} failed ({status})")
    return elapsed, usage.ru_maxrss


def medians(runs, commands, env, cwd):
    times = {name: [] for name in commands}
    memory = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            elapsed, rss = timed(command, env, cwd)
            times[name].append(elapsed)
            memory[name].append(rss)
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: max(values) for name, values in memory.items()})


def ms(seconds):
    return f"{seconds * 1000:9.1f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=str(HERE / "build" / "dist" / "zeljixo"))
    parser.add_argument("--jobs", type=int, default=10000)
    parser.add_argument("--results-jobs", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    program = str(pathlib.Path(args.program).resolve())
    if not os.access(program, os.X_OK):
        raise SystemExit(f"scan.py: no program at {program} (build it first, or name it)")

    root = pathlib.Path(tempfile.mkdtemp(prefix="zeljixo-scan-"))
    user = pwd.getpwuid(os.geteuid()).pw_name
    env = {k: v for k, v in os.environ.items() if not k.startswith("QX") and k not in ("LANG", "LC_ALL")}
    env.update(LC_ALL="C.UTF-8", HOME=str(root))
    try:
        big, small, state = root / "big", root / "small", root / "state"
        print(f"laying out {args.jobs} and {args.jobs // 10} ended jobs ...", file=sys.stderr)
        lay_out(big / user, args.jobs, state)
        lay_out(small / user, args.jobs // 10)
        env["ZELJIXO_GRID_STATE"] = str(state)

        markers_only = [program, "-GRIDWORK", str(big), "-GRIDGETSTATUS", "ALL"]
        live = [program, "-GRIDAPPSERVER", LOCAL_GRID, "-GRIDWORK", str(big), "-GRIDGETSTATUS", "ALL"]
        small_status = [program, "-GRIDWORK", str(small), "-GRIDGETSTATUS", "ALL"]
        find = ["find", str(big / user), "-mindepth", "2", "-maxdepth", "2"]
        times, memory = medians(args.runs, {"find": find, "markers": markers_only, "live": live,
                                            "small": small_status}, env, root)
        print(f"jobs:                                {args.jobs} ended, {args.runs} runs each")
        print(f"find -mindepth 2 -maxdepth 2:        {ms(times['find'])}")
        print(f"status, markers alone:               {ms(times['markers'])}  "
              f"({times['markers'] / times['find']:.2f}x find, target 2x)")
        print(f"status, with the local grid's state: {ms(times['live'])}  "
              f"({times['live'] / times['find']:.2f}x find, target 3x)")
        print(f"peak memory, {args.jobs} jobs:            {memory['markers'] / 1024:7.1f} MiB")
        print(f"peak memory, {args.jobs // 10} jobs:             {memory['small'] / 1024:7.1f} MiB  "
              f"({(memory['markers'] / memory['small'] - 1) * 100:+.1f}%, target within 10%)")

        # Collecting moves the jobs away: every run gets a fresh tree.
        count = args.results_jobs
        results_times, copy_times = [], []
        for run in range(args.runs):
            work = root / f"results-work-{run}"
            lay_out(work / user, count)
            out = root / f"results-out-{run}"
            out.mkdir()
            copy_times.append(timed(["cp", "-r", str(work / user), str(root / f"copy-{run}")], env, root)[0])
            results_times.append(timed([program, "-GRIDWORK", str(work), "-GRIDGETRESULTS", "ALL",
                                        "-GRIDRESULTSDIR", str(out)], env, root)[0])
            left = list((work / user).iterdir())
            if left:
                raise SystemExit(f"scan.py: {len(left)} jobs were not collected")
        copy, results = statistics.median(copy_times), statistics.median(results_times)
        print(f"cp -r of {count} jobs:                   {ms(copy)}")
        print(f"results of {count} jobs:                 {ms(results)}  ({results / copy:.2f}x cp -r)")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
