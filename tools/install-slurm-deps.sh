#!/usr/bin/env bash
# Installs the Debian packages of a one-node Slurm cluster and of the grid
# module's Slurm provider (its headers and library), when missing. The
# ordinary build needs none of them: without the headers the provider is left
# out, and without the library a definition that names it gets a clear error.
set -euo pipefail
bash "$(dirname "$0")/install-packages.sh" slurmctld slurmd slurm-client munge libslurm-dev
