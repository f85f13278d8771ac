#!/usr/bin/env bash
# kestrova-aktar and another run on the same program folder (holding the folder's lock, as the
# window or a second kestrova-aktar does): it gives up after --wait with status 4 and its
# message, waits for a run that ends within --wait, and takes over a lock whose holder died.
#
#   lock_wait.sh <kestrova-aktar> <a case folder's before/ to use as the program folder>
set -euo pipefail
aktar=$1
before=$2
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill -9 "$holder" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$before/." "$work/"
fail() { echo "FAIL: $*"; exit 1; }
aktar() { env -u KESTROVA_SIMULATOR "$aktar" --folder "$work" "$@"; }

# Another run holds the folder for 3 s.
flock "$work" sleep 3 &  # the program folder itself is the lock
holder=$!
sleep 0.3
status=0
aktar --wait 1 >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 4 ] || fail "gave up with status $status, not 4"
grep -q "başka bir aktarım sürüyor" "$work/err" || { cat "$work/err"; fail "no message"; }
grep -q "1 saniye beklendi" "$work/err" || { cat "$work/err"; fail "the wait is not said"; }
[ ! -e "$work/Hareketler.txt" ] || [ ! -s "$work/Hareketler.txt" ] || fail "it wrote while waiting"

# Within the wait: it goes on once the other run ends.
aktar --wait 20 >"$work/out" 2>"$work/err" || fail "did not wait: $(cat "$work/err")"
wait "$holder" || true
lines=$(wc -l <"$work/Hareketler.txt")

# A holder killed while it holds the lock leaves no lock.
flock -o "$work" sleep 100 &  # -o: only flock holds it
holder=$!
sleep 0.3
sleeper=$(pgrep -P "$holder" || true)
kill -9 "$holder"
wait "$holder" 2>/dev/null || true
holder=""
[ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
aktar --wait 0 >"$work/out" 2>"$work/err" || fail "a dead holder's lock held: $(cat "$work/err")"
[ "$(wc -l <"$work/Hareketler.txt")" = "$lines" ] || fail "the second run wrote lines again"
echo "ok: gave up (4), waited, took over a dead holder's lock; $lines lines once"
