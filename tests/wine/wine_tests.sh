#!/usr/bin/env bash
# The Windows tests, run under Wine: the cross-built programs of BUILD/win64 in Wine prefixes of
# BUILD. One step per call, so that ctest shows each on its own:
#   wine_tests.sh STEP SOURCE_DIR BUILD_DIR
# Steps: setup (cross-build, prefix, test control registered), core, dispatch, settings,
# schedule, aktar, kaydet, cleanup. Every step ends Wine's processes (a COM surrogate never exits by itself).
set -euo pipefail
step=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
win="$build_dir/win64"
wine=/usr/lib/wine/wine64
clsid='{2894E36D-6941-48E0-ABF9-0D38241884FB}'
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
unset KESTROVA_SIMULATOR DISPLAY

end_wine() { WINEPREFIX="${1:-$WINEPREFIX}" wineserver -k >/dev/null 2>&1 || true; }
trap 'end_wine' EXIT

# Runs a Windows program with a time limit, its output through a file (Wine's helper processes
# would otherwise keep the pipe open).
run() {
    local log status=0
    log=$(mktemp)
    timeout 300 "$wine" "$@" >"$log" 2>&1 || status=$?
    cat "$log"
    rm -f "$log"
    return $status
}

winpath() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }

new_prefix() {
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    wineserver -w
}

case "$step" in
setup)
    cmake -S "$source_dir" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" >/dev/null
    cmake --build "$win"
    # The 32-bit programs compile here; these machines cannot run them.
    cmake -S "$source_dir" -B "$build_dir/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKESTROVA_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-i686.cmake" >/dev/null
    cmake --build "$build_dir/win32" --target kaydet kestrova-aktar
    new_prefix
    run regsvr32 "$(winpath "$win/tests/wine/TestControl.dll")"
    # The surrogate of a 64-bit server is the 64-bit dllhost.
    "$wine" reg add "HKCR\\CLSID\\$clsid" /v AppID /d "$clsid" /f >/dev/null 2>&1
    "$wine" reg add "HKCR\\AppID\\$clsid" /v DllSurrogate /d 'C:\windows\system32\dllhost.exe' /f >/dev/null 2>&1
    ;;
core) run "$win/tests/core_tests.exe" ;;
dispatch) run "$win/tests/wine/dispatch_tests.exe" ;;
settings) run "$win/tests/wine/settings_conformance.exe" ;;
schedule)
    # Windows always has the folder of the Task Scheduler's tasks; a fresh Wine prefix does not,
    # and Wine's scheduler does not create it. The task's name has Turkish letters, which Wine's
    # file names carry only in a UTF-8 locale (tr_TR need not be installed; C.UTF-8 is).
    mkdir -p "$WINEPREFIX/drive_c/windows/system32/tasks"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    run "$win/tests/wine/schedule_tests.exe"
    ;;
aktar)
    # Every end-to-end case: the native kestrova-aktar on the simulator, and the Windows one
    # through DispatchDevice and the test control on the same terminals, give the same bytes.
    # The Windows program folder's name has Turkish letters and a space (Wine's file names follow
    # the Unix locale, and tr_TR need not be installed: C.UTF-8 carries them).
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    work=$(mktemp -d)
    trap 'rm -rf "$work"; end_wine' EXIT
    failed=0
    for case_dir in "$source_dir"/tests/e2e/cases/*/; do
        name=$(basename "$case_dir")
        [ -f "$case_dir/before/SanalCihazlar.json" ] || continue
        mkdir -p "$work/$name/native" "$work/$name/Şube Kayıtları"
        cp -r "$case_dir/before/." "$work/$name/native/"
        cp -r "$case_dir/before/." "$work/$name/Şube Kayıtları/"
        args=""
        [ -f "$case_dir/args" ] && args=$(tail -n 1 "$case_dir/args")
        native_status=0
        # shellcheck disable=SC2086
        "$build_dir/kestrova/kestrova-aktar" --folder "$work/$name/native" $args \
            >"$work/$name/native.out" 2>"$work/$name/native.err" || native_status=$?
        "$wine" reg add 'HKCU\Software\KestrovaTest' /v SimulatorFile \
            /d "$(winpath "$work/$name/Şube Kayıtları/SanalCihazlar.json")" /f >/dev/null 2>&1
        windows_status=0
        # shellcheck disable=SC2086
        timeout 120 "$wine" "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$work/$name/Şube Kayıtları")" $args \
            >"$work/$name/Şube Kayıtları.out" 2>"$work/$name/Şube Kayıtları.err" || windows_status=$?
        problem=""
        [ "$native_status" = "$windows_status" ] || problem="exit $native_status / $windows_status"
        for file in Hareketler.txt "Backup/$(date +%Y-%m-%d).txt"; do
            if [ -f "$work/$name/native/$file" ] || [ -f "$work/$name/Şube Kayıtları/$file" ]; then
                cmp -s "$work/$name/native/$file" "$work/$name/Şube Kayıtları/$file" || problem="$problem; $file differs"
            fi
        done
        # The console of Windows ends lines with CR LF.
        cmp -s "$work/$name/native.out" <(tr -d '\r' <"$work/$name/Şube Kayıtları.out") ||
            problem="$problem; output differs"
        if [ -n "$problem" ]; then
            echo "FAIL [$name]: $problem"
            diff "$work/$name/native.out" "$work/$name/Şube Kayıtları.out" || true
            cat "$work/$name/Şube Kayıtları.err"
            failed=1
        else
            echo "ok [$name]"
        fi
    done
    exit $failed
    ;;
kaydet)
    # Kaydet in a fresh prefix: the four files beside it are copied into both system folders,
    # files already there are replaced, a missing one leaves the other three copied, and the
    # control is registered and can be created afterwards; twice gives the same.
    export WINEPREFIX="$build_dir/wineprefix-kaydet"
    trap 'end_wine' EXIT
    new_prefix
    system="$WINEPREFIX/drive_c/windows/system32"
    wow64="$WINEPREFIX/drive_c/windows/syswow64"
    files=(SBPCCOMM.DLL sbxpc.ocx SBXPCDLL.dll GEN_FONT.dll)
    kit=$(mktemp -d)
    trap 'rm -rf "$kit"; end_wine' EXIT
    cp "$win/kaydet/kaydet.exe" "$kit/"
    cp "$win/tests/wine/TestControl.dll" "$kit/sbxpc.ocx"
    for f in SBPCCOMM.DLL SBXPCDLL.dll GEN_FONT.dll; do echo "$f v2" >"$kit/$f"; done
    echo "eski" >"$system/SBPCCOMM.DLL"

    # Before Kaydet the control cannot be created: the transfer says so and ends with 1.
    mkdir -p "$kit/program"
    status=0
    output=$(run "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$kit/program")") || status=$?
    [ "$status" = 1 ] && grep -q "Kaydet" <<<"$output" ||
        { echo "FAIL: without the control: exit $status, $output"; exit 1; }
    echo "ok [no control: $(head -n 1 <<<"$output" | tr -d '\r')]"
    check_copied() {
        for f in "$@"; do
            for folder in "$system" "$wow64"; do
                cmp -s "$kit/$f" "$folder/$f" || { echo "FAIL: $f not copied into $folder"; exit 1; }
            done
        done
    }
    check_registered() {
        "$wine" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" 2>/dev/null | tr -d '\r' |
            grep -qi 'system32\\sbxpc.ocx' || { echo "FAIL: control not registered"; exit 1; }
        "$wine" reg query "HKLM\\Software\\Classes\\AppID\\$clsid" /v DllSurrogate >/dev/null 2>&1 ||
            { echo "FAIL: surrogate not registered"; exit 1; }
    }
    for attempt in first second; do
        run "$(winpath "$kit/kaydet.exe")"
        wineserver -w
        check_copied "${files[@]}"
        check_registered
        echo "ok [kaydet, $attempt run]"
    done
    run "$win/tests/wine/dispatch_tests.exe" --gtest_filter='*ConnectsByRoute/InProcess'

    "$wine" reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null 2>&1
    rm -f "$kit/GEN_FONT.dll" "$system"/{SBPCCOMM.DLL,sbxpc.ocx,SBXPCDLL.dll,GEN_FONT.dll}
    run "$(winpath "$kit/kaydet.exe")"
    wineserver -w
    check_copied SBPCCOMM.DLL sbxpc.ocx SBXPCDLL.dll
    [ ! -e "$system/GEN_FONT.dll" ] || { echo "FAIL: a missing file appeared"; exit 1; }
    check_registered
    echo "ok [kaydet, one file missing]"
    ;;
cleanup)
    end_wine "$build_dir/wineprefix"
    end_wine "$build_dir/wineprefix-kaydet"
    ;;
*) echo "unknown step $step" >&2; exit 2 ;;
esac
