#!/usr/bin/env bash
# Runs one end-to-end case of kestrova-aktar.
#
# A case is a folder:
#   before/           the program folder before the run (copied to a temporary folder)
#   args              one line per run, in order: the arguments after --folder FOLDER
#   exit              the expected exit status of the last run (default 0)
#   after/            files expected afterwards, compared byte for byte; in names, TODAY stands
#                     for the date of the run (YYYY-MM-DD); in contents, @FOLDER@ for the
#                     temporary program folder
#   stdout            expected standard output of the last run (optional, exact but for
#                     @FOLDER@ and TODAY, as in after/)
#   log-contains      lines that Aktarim.log (read as UTF-8) must hold, each whole (optional)
#   stderr-contains   lines that standard error of the last run must contain (optional)
#   absent            paths that must not exist afterwards (optional)
set -u
aktar=$1
case_dir=$2
name=$(basename "$case_dir")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder="$work/program/"
mkdir -p "$folder"
[ -d "$case_dir/before" ] && cp -r "$case_dir/before/." "$folder"
today=$(date +%Y-%m-%d)

fail() { echo "FAIL [$name]: $*"; exit 1; }

status=0
if [ -f "$case_dir/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        # shellcheck disable=SC2086
        (cd "$work" && env -u KESTROVA_SIMULATOR "$aktar" --folder "$folder" $line) \
            >"$work/stdout" 2>"$work/stderr" </dev/null
        status=$?
    done <"$case_dir/args"
else
    (cd "$work" && env -u KESTROVA_SIMULATOR "$aktar" --folder "$folder") \
        >"$work/stdout" 2>"$work/stderr" </dev/null
    status=$?
fi

expected_exit=0
[ -f "$case_dir/exit" ] && expected_exit=$(tr -d '[:space:]' <"$case_dir/exit")
if [ "$status" != "$expected_exit" ]; then
    echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
    fail "exit status $status, expected $expected_exit"
fi

if [ -d "$case_dir/after" ]; then
    while IFS= read -r -d '' expected; do
        relative=${expected#"$case_dir/after/"}
        actual="$folder${relative//TODAY/$today}"
        [ -f "$actual" ] || fail "missing file $relative"
        if ! cmp -s <(sed "s|@FOLDER@|$folder|g" "$expected") "$actual"; then
            echo "--- expected $relative"; sed "s|@FOLDER@|$folder|g" "$expected" | od -c | head -40
            echo "--- actual"; od -c "$actual" | head -40
            fail "$relative differs"
        fi
    done < <(find "$case_dir/after" -type f -print0)
fi

expand() { sed -e "s|@FOLDER@|$folder|g" -e "s|TODAY|$today|g" "$1"; }

if [ -f "$case_dir/stdout" ] && ! cmp -s <(expand "$case_dir/stdout") "$work/stdout"; then
    diff <(expand "$case_dir/stdout") "$work/stdout"
    fail "standard output differs"
fi

if [ -f "$case_dir/log-contains" ]; then
    iconv -f CP1254 -t UTF-8 "$folder/Aktarim.log" | tr -d '\r' >"$work/log" ||
        fail "Aktarim.log cannot be read"
    while IFS= read -r needle; do
        [ -z "$needle" ] && continue
        grep -qxF -- "$needle" "$work/log" || { cat "$work/log"; fail "Aktarim.log lacks: $needle"; }
    done < <(expand "$case_dir/log-contains")
fi

if [ -f "$case_dir/stderr-contains" ]; then
    while IFS= read -r needle; do
        [ -z "$needle" ] && continue
        grep -qF -- "$needle" "$work/stderr" || { cat "$work/stderr"; fail "stderr lacks: $needle"; }
    done <"$case_dir/stderr-contains"
fi

if [ -f "$case_dir/absent" ]; then
    while IFS= read -r path; do
        [ -z "$path" ] && continue
        [ -e "$folder$path" ] && fail "$path should not exist"
    done <"$case_dir/absent"
fi
echo "ok [$name]"
