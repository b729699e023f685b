#!/usr/bin/env bash
# Counts the instructions of one benchmark's timed blocks under callgrind and lists where they go.
# Usage: bench/profile.sh <build folder> <benchmark filter> [top count]
# e.g.   bench/profile.sh build 'Processor/block:512/scenario:1$'
set -euo pipefail

folder=$1; filter=$2; top=${3:-12}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$out/profile" --toggle-collect='*measuredBlock*' \
    "$folder/VeltraneBench" --benchmark_filter="$filter" --benchmark_min_time=0.05 >/dev/null 2>&1

callgrind_annotate --threshold=99 "$out/profile" > "$out/annotated" 2>/dev/null

python3 - "$out/profile" "$out/annotated" "$top" <<'PY'
import re, sys
profile, annotated, top = sys.argv[1], sys.argv[2], int(sys.argv[3])

# The timed blocks: calls made from inside measuredBlock (the call into it is not recorded while
# collection is off, but its one call to the processor is).
names, current, blocks = {}, None, 0
for line in open(profile):
    m = re.match(r'(c?fn)=\((\d+)\)(?: (.*))?', line)
    if m:
        kind, ident, name = m.groups()
        if name: names[ident] = name
        if kind == 'fn': current = names.get(ident, '')
        continue
    if line.startswith('calls=') and 'measuredBlock' in (current or ''):
        blocks += int(line.split('=')[1].split()[0])

rows = []
for line in open(annotated):
    m = re.match(r'\s*([\d,]+) (?:\(\s*[\d.]+%\) )?\s*(.*)', line)
    if m and ':' in m.group(2):
        rows.append((int(m.group(1).replace(',', '')), m.group(2)))

total = next(ir for ir, name in rows if 'PROGRAM TOTALS' in name) if any('PROGRAM TOTALS' in n for _, n in rows) else 0
for line in open(annotated):
    if 'PROGRAM TOTALS' in line:
        total = int(line.split()[0].replace(',', ''))

print(f"blocks: {blocks}   instructions per block: {total // max(blocks, 1)}")
for ir, name in [r for r in rows if 'PROGRAM TOTALS' not in r[1]][:top]:
    name = re.sub(r'^\?\?\?:', '', re.sub(r' \[[^\]]*\]$', '', name))
    print(f"{ir // max(blocks, 1):10d}  {100.0 * ir / total:5.1f} %  {name[:100]}")
PY
