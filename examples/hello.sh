#!/bin/sh
# A small Zel program: it says where it runs and what it was given.
echo "Hello from $(hostname) in $(pwd)"
echo "Arguments: $*"
