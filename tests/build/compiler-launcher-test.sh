#!/usr/bin/env bash
# The compiler launcher with the compiler cache and without it: a build compiles through the
# program CMake found, also when the build's path lacks it (an IDE), and compiles directly once that
# program has gone, before and after configuring again. A stand-in for ccache records its calls.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/project"
cat >"$work/bin/ccache" <<STANDIN
#!/bin/sh
echo "\$@" >>"$work/calls"
exec "\$@"
STANDIN
chmod +x "$work/bin/ccache"

cat >"$work/project/CMakeLists.txt" <<PROJECT
cmake_minimum_required(VERSION 3.22)
project(LauncherCheck CXX)
include(cmake/CompilerCache.cmake)
add_executable(check main.cpp)
PROJECT
echo 'int main() { return 0; }' >"$work/project/main.cpp"
ln -s "$here/cmake" "$work/project/cmake"

failures=0
check() {
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
calls() { [ -f "$work/calls" ] && wc -l <"$work/calls" || echo 0; }
build() { touch "$work/project/main.cpp"; env PATH="$1" cmake --build "$work/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }; }

# A path with the build tools and without any ccache, the machine's own included.
mkdir -p "$work/tools"
for tool in cmake make ninja as ld; do
    if command -v "$tool" >/dev/null; then ln -s "$(command -v "$tool")" "$work/tools/$tool"; fi
done
plain_path=$work/tools
env PATH="$work/bin:$plain_path" cmake -S "$work/project" -B "$work/build" -DCMAKE_CXX_COMPILER="$(command -v c++)" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; exit 1; }

check "a build with the cache on its path compiles through it" build "$work/bin:$plain_path"
check "...and the program was called" test "$(calls)" -ge 1

before=$(calls)
check "a build whose path lacks the cache compiles" build "$plain_path"
check "...through the program CMake found" test "$(calls)" -gt "$before"

rm "$work/bin/ccache"
check "a build after the cache was removed compiles directly" build "$work/bin:$plain_path"
check "configuring again after the cache was removed works" \
    env PATH="$work/bin:$plain_path" cmake -S "$work/project" -B "$work/build" -DCMAKE_VERBOSE_MAKEFILE=OFF >"$work/configure.log" 2>&1
check "...and the folder no longer names the removed program" \
    bash -c "! grep -q '$work/bin/ccache' '$work/build/CMakeCache.txt'"
check "...and builds" build "$work/bin:$plain_path"

[ "$failures" -eq 0 ]
