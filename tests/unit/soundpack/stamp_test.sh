#!/usr/bin/env bash
# The pack's stamp, which the play and test commands use to decide whether to regenerate:
# a complete pack is up to date; a pack with a file missing, or one whose last run failed
# part-way, is stale. Usage: stamp_test.sh MAKE_SOUNDS COMPLETE_PACK WORK_DIR
set -euo pipefail
make_sounds=$1 pack=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$make_sounds" --check "$pack" || fail "a freshly made pack is not up to date"

mkdir "$work/stamp-only"
cp "$pack/.stamp" "$work/stamp-only/"
out=$("$make_sounds" --check "$work/stamp-only" 2>&1) && fail "a pack without files is up to date"
[[ $out == *"is stale: missing"* ]] || fail "unexpected message: $out"

# A run whose tool fails part-way leaves the old stamp removed, so the pack reads as stale.
cp -r "$pack" "$work/failed"
mkdir "$work/bin"
for tool in sox flite text2wave; do
  printf '#!/bin/sh\nexit 1\n' > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
PATH="$work/bin:$PATH" "$make_sounds" --force "$work/failed" 2>/dev/null && fail "a failing run succeeded"
out=$("$make_sounds" --check "$work/failed" 2>&1) && fail "a failed run left the pack up to date"
[[ $out == *"is stale: no complete pack"* ]] || fail "unexpected message: $out"
echo "stamp checks passed"
