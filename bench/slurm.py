#!/usr/bin/env python3
"""The Slurm provider on a running cluster: how soon a job starts, and what
the status of many jobs costs.

    bench/slurm.py [--program PROGRAM] [--runs N] [--jobs J] [--status-runs R]

Needs a Slurm cluster that SLURM_CONF names (tools/slurm-cluster.sh start
makes one on this machine) and reports, as medians taken in one go:
  - the time from a submit's start to the job's "host." marker, on Slurm
    beside the local grid (N runs each, taken in turns);
  - -GRIDGETSTATUS ALL over J jobs that Slurm still knows (held, so that they
    neither run nor leave the controller), beside `squeue -h -t all` over the
    same jobs (R runs each; target: at most 2x squeue), and beside the same
    status from the job directories' markers alone (no application server),
    which is what the scan costs without asking Slurm.
The held jobs are cancelled at the end. PROGRAM defaults to build/dist/zeljixo
of this checkout, N to 20, J to 1000, R to 10. Use a Release build for
figures worth quoting.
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

from submit import environment, run_once, submit_until_started

HERE = pathlib.Path(__file__).resolve().parent.parent
SLURM_DEFINITION = HERE / "examples" / "slurm-grid-definition.xml"


def held_jobs(count):
    """count held batch jobs; their IDs."""
    ids = []
    for _ in range(count):
        out = subprocess.run(["sbatch", "--parsable", "--hold", "--job-name=zeljixo-bench", "--output=/dev/null",
                              "--wrap=true"], check=True, capture_output=True, text=True).stdout
        ids.append(out.strip().split(";")[0])
    return ids


def lay_out(user_directory, ids):
    """A job directory per Slurm job, with its submit marker only."""
    for number, job in enumerate(ids):
        directory = user_directory / f"ZELJIXO-2026-12-01_10.00.{number // 1000:02d}.{number % 1000:03d}_bench"
        directory.mkdir(parents=True)
        (directory / f"job.id.{job}").write_text(" \n")


def median_time(command, env, cwd, runs):
    return statistics.median(run_once(command, env, cwd) for _ in range(runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=str(HERE / "build" / "dist" / "zeljixo"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=1000)
    parser.add_argument("--status-runs", type=int, default=10)
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    if not os.access(program, os.X_OK):
        raise SystemExit(f"slurm.py: no program at {program} (build it first, or name it)")
    if not os.environ.get("SLURM_CONF"):
        raise SystemExit("slurm.py: SLURM_CONF names no cluster (tools/slurm-cluster.sh start, then its env line)")

    root = pathlib.Path(tempfile.mkdtemp(prefix="zeljixo-bench-slurm-"))
    ids = []
    try:
        (root / "home").mkdir()
        env = environment(root)
        env["SLURM_CONF"] = os.environ["SLURM_CONF"]
        job = root / "job.sh"
        job.write_text("true\n")
        user = pwd.getpwuid(os.geteuid()).pw_name
        grids = {
            "local": ["-GRIDAPPSERVER", "ZelApp - Local Grid"],
            "slurm": ["-GRIDAPPSERVER", "ZelApp - Slurm", "-METAPROFILE", str(SLURM_DEFINITION)],
        }
        submits, user_directories = {}, {}
        for name, server in grids.items():
            work = root / f"work-{name}"
            work.mkdir()
            submits[name] = [str(program), *server, "-GRIDWORK", str(work), "-GRIDSUBMITPGM", str(job)]
            user_directories[name] = work / user
            submit_until_started(submits[name], env, root, user_directories[name])  # warm up
        starts = {name: [] for name in grids}
        for _ in range(args.runs):
            for name in grids:
                starts[name].append(submit_until_started(submits[name], env, root, user_directories[name])[1])

        ids = held_jobs(args.jobs)
        work = root / "work-status"
        lay_out(work / user, ids)
        status = [str(program), *grids["slurm"], "-GRIDWORK", str(work), "-GRIDGETSTATUS", "ALL"]
        squeue = ["squeue", "-h", "-t", "all"]
        listed = subprocess.run(status, env=env, cwd=root, capture_output=True, text=True).stdout
        if listed.count(" is Submitted: ") != len(ids):
            raise SystemExit(f"slurm.py: the status did not list {len(ids)} submitted jobs:\n{listed[-2000:]}")
        markers = [str(program), "-GRIDWORK", str(work), "-GRIDGETSTATUS", "ALL"]
        status_median = median_time(status, env, root, args.status_runs)
        squeue_median = median_time(squeue, env, root, args.status_runs)
        markers_median = median_time(markers, env, root, args.status_runs)

        def ms(seconds):
            return f"{seconds * 1000:8.2f} ms"

        print(f"submit to host. marker, local grid:  {ms(statistics.median(starts['local']))}  ({args.runs} runs)")
        print(f"submit to host. marker, Slurm:       {ms(statistics.median(starts['slurm']))}")
        print(f"-GRIDGETSTATUS ALL, {len(ids)} Slurm jobs: {ms(status_median)}  ({args.status_runs} runs)")
        print(f"squeue -h -t all, the same jobs:     {ms(squeue_median)}")
        print(f"the same status, markers alone:      {ms(markers_median)}")
        print(f"ratio (target <= 2):                 {status_median / squeue_median:8.2f}")
    finally:
        for start in range(0, len(ids), 200):
            subprocess.run(["scancel", *ids[start:start + 200]], check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
