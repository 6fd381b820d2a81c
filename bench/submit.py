#!/usr/bin/env python3
"""Submitting on the local grid: what a submit costs and how soon its job runs.

    bench/submit.py [--program PROGRAM] [--runs N]

Reports, as medians over N runs taken in turns in one go:
  - the wall time of a submit without -GRIDWAIT, beside that of zeljixo with
    no action at all (the start-up, the banner and the end), and the
    difference (target: at most 15 ms);
  - the time from the submit's start to the job's "host." marker existing,
    that is until the grid side has started the job (target: under 50 ms).
PROGRAM defaults to build/dist/zeljixo of this checkout, N to 100. Use a
Release build for figures worth quoting.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent.parent


def environment(root):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QX") and k not in ("LANG", "LC_ALL")}
    env.update(LC_ALL="C.UTF-8", HOME=str(root / "home"), ZELJIXO_GRID_STATE=str(root / "state"))
    return env


def run_once(command, env, cwd):
    start = time.perf_counter()
    subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def submit_until_started(command, env, cwd, user_directory):
    """The submit's own wall time and the time until its job's host marker."""
    before = set(os.listdir(user_directory)) if user_directory.exists() else set()
    start = time.perf_counter()
    subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=False)
    submitted = time.perf_counter() - start
    new = [name for name in os.listdir(user_directory) if name not in before]
    if len(new) != 1:
        raise SystemExit(f"submit.py: expected one new job directory, found {new}")
    job = user_directory / new[0]
    deadline = start + 10.0
    while True:
        if any(name.startswith("host.") for name in os.listdir(job)):
            return submitted, time.perf_counter() - start
        if time.perf_counter() > deadline:
            raise SystemExit(f"submit.py: the job in {job} did not start within 10 s")
        time.sleep(0.0002)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=str(HERE / "build" / "dist" / "zeljixo"))
    parser.add_argument("--runs", type=int, default=100)
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    if not os.access(program, os.X_OK):
        raise SystemExit(f"submit.py: no program at {program} (build it first, or name it)")

    root = pathlib.Path(tempfile.mkdtemp(prefix="zeljixo-bench-"))
    try:
        (root / "home").mkdir()
        work = root / "work"
        work.mkdir()
        job = root / "job.sh"
        job.write_text("true\n")
        env = environment(root)
        import pwd
        user_directory = work / pwd.getpwuid(os.geteuid()).pw_name
        idle = [str(program)]
        submit = [str(program), "-GRIDAPPSERVER", "ZelApp - Local Grid", "-GRIDWORK", str(work),
                  "-GRIDSUBMITPGM", str(job)]
        # Warm the page cache and make the user directory.
        run_once(idle, env, root)
        submit_until_started(submit, env, root, user_directory)

        idle_times, submit_times, start_times = [], [], []
        for _ in range(args.runs):
            idle_times.append(run_once(idle, env, root))
            submitted, started = submit_until_started(submit, env, root, user_directory)
            submit_times.append(submitted)
            start_times.append(started)

        def ms(seconds):
            return f"{seconds * 1000:8.2f} ms"

        idle_median = statistics.median(idle_times)
        submit_median = statistics.median(submit_times)
        print(f"runs:                          {args.runs} each")
        print(f"zeljixo without an action:     {ms(idle_median)}")
        print(f"submit without -GRIDWAIT:      {ms(submit_median)}")
        print(f"difference (target <= 15 ms):  {ms(submit_median - idle_median)}")
        print(f"submit to host. marker (< 50): {ms(statistics.median(start_times))}")
    finally:
        subprocess.run(["pkill", "-f", str(root)], check=False, stderr=subprocess.DEVNULL)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
