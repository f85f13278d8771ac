#!/usr/bin/env bash
# kestrova-aktar killed with SIGKILL at random moments of a large run, a fixed number of times
# with a fixed seed: while it reads, writes, flushes or recovers the run killed before it. At
# the end one ordinary run. Then the output file and the day's backup file must equal those of
# a run that was never killed: every record once, as whole lines, after the bytes that were
# there before.
#
#   kill_test.sh <kestrova-aktar> [kills] [seed] [terminals in hand at once]
set -euo pipefail
aktar=$1
kills=${2:-12}
seed=${3:-20261215}
in_hand=${4:-1}
RANDOM=$seed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
today=$(date +%Y-%m-%d)

make_folder() {
    local folder=$1
    mkdir -p "$folder/Backup"
    printf 'CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tPort\tIsaret\tGCTip\r\n1\tGiris\t1\t3\t0\t1\t0\r\n2\tCikis\t2\t2\t3\t1\t2\r\n' \
        >"$folder/Cihazlar.Dat"
    cat >"$folder/SanalCihazlar.json" <<'JSON'
{"terminals":[
 {"name":"Giris","machineNumber":1,"usb":true,
  "generateLog":{"count":3000000,"seed":11,"from":"2024-01-01"}},
 {"name":"Cikis","machineNumber":2,"serialPort":3,
  "generateLog":{"count":2000000,"seed":12,"from":"2024-06-01"}}]}
JSON
    printf 'eski satır' >"$folder/Hareketler.txt"
    printf 'eski\r\n' >"$folder/Backup/$today.txt"
}

# exec: the background job's pid is the program's own, so that the kill reaches it.
run() { exec env -u KESTROVA_SIMULATOR "$aktar" --folder "$1" --paralel "$in_hand"; }

make_folder "$work/reference"
started=$(date +%s%N)
(run "$work/reference") >/dev/null
duration_ms=$((($(date +%s%N) - started) / 1000000))

make_folder "$work/killed"
killed=0
for ((i = 0; i < kills; ++i)); do
    (run "$work/killed") >"$work/run.log" 2>&1 &
    pid=$!
    # Somewhere in the first half of what a whole run takes.
    delay=$((5 + RANDOM % (duration_ms / 2 + 1)))
    sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
    if kill -9 "$pid" 2>/dev/null; then killed=$((killed + 1)); fi
    wait "$pid" 2>/dev/null || true
done
# A kill that came after the run had ended tests nothing. Once a run has lived to its end, the
# terminals have no new records and the runs after it end at once, so only the first kills can
# land: at least three of them must.
if [ "$killed" -lt 3 ]; then
    echo "FAIL: only $killed of $kills runs were killed (a whole run: $duration_ms ms)"
    exit 1
fi
(run "$work/killed") >"$work/last.log" 2>&1 ||
    { cat "$work/last.log"; echo "FAIL: the run after the kills failed"; exit 1; }

for file in Hareketler.txt "Backup/$today.txt"; do
    if ! cmp -s "$work/reference/$file" "$work/killed/$file"; then
        echo "FAIL: $file differs from the run that was never killed"
        echo "  lines: $(wc -l <"$work/reference/$file") expected, $(wc -l <"$work/killed/$file") found"
        echo "  distinct: $(sort -u "$work/killed/$file" | wc -l) found"
        exit 1
    fi
done
if ls "$work/killed/Yarim/"*.yarim >/dev/null 2>&1; then echo "FAIL: a journal entry was left"; exit 1; fi
echo "ok: $killed of $kills runs killed (a whole run: $duration_ms ms), every record once"
