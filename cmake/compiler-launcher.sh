#!/bin/sh
# Runs one compile through ccache with the settings this project's builds need, whoever starts the
# build: scripts/build.sh, a plain `cmake --build`, an IDE. A setting already in the environment wins.
# Usage: compiler-launcher.sh <ccache as CMake found it> <compiler> <arguments...>
# Where that program has gone since (the cache removed after configuring), it compiles directly.
cache=$1
shift

# Work trees and clones beside this one share compiled objects.
here=${0%/*}
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-${here%/*/*}}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# What the cache must ignore to serve files compiled with precompiled headers. The modification
# times of headers are not ignored: they guard against a header saved while a compile reads it.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"

# A precompiled header made again in a folder that has one: the cache hashes the .gch it finds
# beside the header, and GCC writes different bytes on every build, so with the old one left there
# the new header and every file compiled with it would miss the cache.
previous=
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        case $argument in *.gch) rm -f "$argument" ;; esac
    fi
    previous=$argument
done

if [ -x "$cache" ]; then
    exec "$cache" "$@"
fi
exec "$@"
