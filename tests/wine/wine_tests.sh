#!/usr/bin/env bash
# The Windows tests, run under Wine: the cross-built programs of BUILD/win64 in Wine prefixes of
# BUILD. One step per call, so that ctest shows each on its own:
#   wine_tests.sh STEP SOURCE_DIR BUILD_DIR [QT_PREFIX]
# Steps: setup (cross-build, prefix, test control registered), core, dispatch, host, settings,
# schedule, aktar, share, kaydet, and with a Qt for Windows (QT_PREFIX) windows (the window tests) and
# product (the installer, the window program through the COM surrogate, the uninstaller);
# cleanup. Every step ends Wine's processes (a COM surrogate never exits by itself).
set -euo pipefail
# A command that ends the step says which one it was.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
step=$1
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
qt_prefix=${4:-}
win="$build_dir/win64"
# The 32-bit tree that the installer's build makes for the installed terminal host.
win32="$win/win32"
wine=/usr/lib/wine/wine64
clsid='{2894E36D-6941-48E0-ABF9-0D38241884FB}'
# The Windows programs run in a Turkish Wine (code page 1254), which Wine takes from the Unix
# locale: the locale must exist (scripts/setup.sh generates it), or Wine would fall back to C
# without a word. Build tools never run in it (in Turkish "I" lower-cases to "ı", which breaks
# makensis' own scripts and others): they get LC_ALL=C.
if [ "$step" != cleanup ]; then
    charmap=$(LC_ALL=tr_TR.UTF-8 locale charmap 2>&1) || true
    if ! locale -a 2>/dev/null | grep -qix 'tr_TR\.utf-\?8' || [ "$charmap" != UTF-8 ]; then
        echo "FAIL: the locale tr_TR.UTF-8 is not installed (scripts/setup.sh generates it): $charmap"
        exit 1
    fi
fi
export WINEPREFIX="$build_dir/wineprefix" WINEDEBUG=-all LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml="
unset KESTROVA_SIMULATOR
# Windows appear only in the virtual X server of the steps that ask for one (in_x).
[ -n "${KESTROVA_IN_X:-}" ] || unset DISPLAY

# Ends Wine's processes and waits for its server to be gone, so that the next step starts its own.
end_wine() {
    WINEPREFIX="${1:-$WINEPREFIX}" wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX="${1:-$WINEPREFIX}" timeout 30 wineserver -w >/dev/null 2>&1 || true
}
trap 'end_wine' EXIT

# Runs a Windows program with a time limit, its output through a file (Wine's helper processes
# would otherwise keep the pipe open).
run() {
    local log status=0
    log=$(mktemp)
    timeout "${run_seconds:-300}" "$wine" "$@" >"$log" 2>&1 || status=$?
    cat "$log"
    rm -f "$log"
    return $status
}

# The Windows name of an absolute Unix path: under the prefix's drive_c by drive C:, elsewhere by
# drive Z:, the root of the Unix files. Worked out here rather than by winepath, which now and
# then prints nothing while Wine's server is starting or ending.
winpath() {
    case "$1" in
    "$WINEPREFIX"/drive_c/*) local rest=${1#"$WINEPREFIX"/drive_c}; printf 'C:%s' "${rest//\//\\}" ;;
    /*) printf 'Z:%s' "${1//\//\\}" ;;
    *) echo "FAIL: winpath needs an absolute path: $1" >&2; return 1 ;;
    esac
}

# `reg add` with its arguments; Wine's registry tool fails now and then while its server starts,
# so it is tried three times, and a failure is said instead of ending the step without a word.
reg_add() {
    local attempt
    for attempt in 1 2 3; do
        "$wine" reg add "$@" /f >/dev/null 2>&1 && return 0
        sleep 1
    done
    echo "FAIL: reg add $*"
    return 1
}

# A fresh prefix with metric-compatible fonts in place of Windows' own, so that windows look
# as on Windows (Qt would otherwise fall back to a serif face).
new_prefix() {
    # Wine's first start in a prefix fails now and then: tried three times, and said.
    local attempt
    for attempt in 1 2 3; do
        rm -rf "$WINEPREFIX"
        "$wine" wineboot -i >/dev/null 2>&1 && wineserver -w && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ] &&
            break
        end_wine
        [ "$attempt" = 3 ] && { echo "FAIL: wineboot could not make the prefix $WINEPREFIX"; return 1; }
    done
    cp /usr/share/fonts/truetype/liberation2/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    local reg
    reg=$(mktemp --suffix=.reg)
    {
        printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n'
        for face in Arial Tahoma "MS Sans Serif" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" Verdana; do
            printf '"%s"="Liberation Sans"\n' "$face"
        done
        printf '"Times New Roman"="Liberation Serif"\n"Courier New"="Liberation Mono"\n'
    } >"$reg"
    "$wine" reg import "$(winpath "$reg")" >/dev/null 2>&1
    wineserver -w
    rm -f "$reg"
}

# The programs that run with the operator's stored password, the terminal host that they start,
# and Kaydet, which runs elevated, import at start only DLLs that Windows always takes from the
# system folder (its KnownDLLs), so that no DLL beside them is loaded before they can restrict the
# search; any other DLL they load later comes from the system folder alone.
imports_only_known_dlls() {  # OBJDUMP PROGRAM
    local known=' advapi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll shell32.dll user32.dll gdi32.dll comdlg32.dll shlwapi.dll '
    local dll
    for dll in $("$1" -p "$2" | awk '/DLL Name/ {print tolower($3)}'); do
        [[ "$known" == *" $dll "* ]] || { echo "FAIL: $2 imports $dll at start"; exit 1; }
    done
}

# Seconds since a `date +%s%N`, to a tenth.
since() {
    local tenths=$((($(date +%s%N) - $1) / 100000000))
    echo "$((tenths / 10)).$((tenths % 10))"
}

# Runs the rest of this step inside a virtual X server.
in_x() {
    if [ -z "${KESTROVA_IN_X:-}" ]; then
        KESTROVA_IN_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$step" "$source_dir" \
            "$build_dir" "$qt_prefix"
    fi
}

# The class key's AppID value: Kaydet writes it after the registration, which may rewrite the key.
check_appid() {
    "$wine" reg query "HKCR\\CLSID\\$clsid" /v AppID 2>/dev/null | tr -d '\r' | grep -qi "$clsid" ||
        { echo "FAIL: the control's class key has no AppID after Kaydet"; exit 1; }
}

# Windows starts the default surrogate for an empty DllSurrogate value, which Kaydet writes as
# Windows documents it; Wine 8 starts none for it and needs the full path of dllhost.exe.
# Only the tests write it, after Kaydet.
surrogate_path_for_wine() {
    reg_add "HKLM\\Software\\Classes\\AppID\\$clsid" /v DllSurrogate \
        /d 'C:\windows\system32\dllhost.exe'
}

case "$step" in
setup)
    qt_options=()
    [ -n "$qt_prefix" ] && qt_options=(-DKESTROVA_WINDOWS=ON -DKESTROVA_QT_PREFIX="$qt_prefix" -DQT_HOST_PATH=/usr)
    LC_ALL=C LANG=C cmake -S "$source_dir" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release "${qt_options[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" >/dev/null
    LC_ALL=C LANG=C cmake --build "$win"
    # The 32-bit programs compile here too, in the tree of the installed 32-bit host (made above
    # when there is an installer), whose core they share; these machines cannot run them.
    LC_ALL=C LANG=C cmake -S "$source_dir" -B "$win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKESTROVA_TESTS=OFF -DKESTROVA_WINDOWS=OFF -DKESTROVA_BENCH=OFF -DKESTROVA_WINE_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-i686.cmake" >/dev/null
    LC_ALL=C LANG=C cmake --build "$win32" --target kaydet kestrova-aktar kestrova-cihaz
    new_prefix
    run regsvr32 "$(winpath "$win/tests/wine/TestControl.dll")"
    # The surrogate of a 64-bit server is the 64-bit dllhost.
    reg_add "HKCR\\CLSID\\$clsid" /v AppID /d "$clsid"
    reg_add "HKCR\\AppID\\$clsid" /v DllSurrogate /d 'C:\windows\system32\dllhost.exe'
    ;;
# The crash sweeps take most of the core tests' time under Wine: a step of their own. They fail
# every file operation in turn, folders, listings and locks too: about 20 minutes beside the
# sanitizer build.
core) run "$win/tests/core_tests.exe" --gtest_filter=-*CrashSweep* ;;
crash) run_seconds=2600 run "$win/tests/core_tests.exe" --gtest_filter=*CrashSweep* ;;
dispatch) run "$win/tests/wine/dispatch_tests.exe" ;;
host)
    # kestrova-cihaz.exe, the host of a terminal in hand: a GUI-subsystem program, for which
    # Windows opens no console; started by startTerminalHost with the test control in its own
    # process (64-bit here: these machines cannot run the 32-bit host of the vendor's control).
    pe=$(x86_64-w64-mingw32-objdump -p "$win/kestrova/kestrova-cihaz.exe")
    grep -q 'Subsystem.*(Windows GUI)' <<<"$pe" ||
        { echo "FAIL: kestrova-cihaz.exe is not a GUI-subsystem program"; exit 1; }
    run "$win/tests/wine/terminal_host_tests.exe"
    ;;
settings) run "$win/tests/wine/settings_conformance.exe" ;;
schedule)
    # Windows always has the folder of the Task Scheduler's tasks; a fresh Wine prefix does not,
    # and Wine's scheduler does not create it. The task's name has Turkish letters, which Wine's
    # file names carry only in a UTF-8 locale (tr_TR need not be installed; C.UTF-8 is).
    mkdir -p "$WINEPREFIX/drive_c/windows/system32/tasks"
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    run "$win/tests/wine/schedule_tests.exe"
    # The program folder's access list, on folders made with and without other accounts'
    # rights (Wine keeps a file's security descriptor in an extended attribute).
    run "$win/tests/wine/folder_access_tests.exe"
    # kestrova-otomatik.exe as the task starts it: a GUI-subsystem program, for which Windows
    # opens no console (Wine cannot show a console either way, so the subsystem is checked), that
    # says nothing and leaves its block, started by "zamanlayıcı", in the run log.
    work=$(mktemp -d)
    trap 'rm -rf "$work"; end_wine' EXIT
    x86_64-w64-mingw32-objdump -p "$win/kestrova/kestrova-otomatik.exe" >"$work/pe"
    grep -q 'Subsystem.*(Windows GUI)' "$work/pe" ||
        { echo "FAIL: kestrova-otomatik.exe is not a GUI-subsystem program"; exit 1; }
    for program in kestrova/kestrova-otomatik.exe kestrova/kestrova-aktar.exe kestrova/kestrova-cihaz.exe kaydet/kaydet.exe; do
        imports_only_known_dlls x86_64-w64-mingw32-objdump "$win/$program"
    done
    folder="$work/program"
    mkdir -p "$folder/Backup"
    printf 'CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\tTransferDurumu\tComportNo\tGCTip\r\n1\tKapi\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n' \
        >"$folder/Cihazlar.Dat"
    printf '{"terminals":[{"machineNumber":1,"usb":true,"readPointer":1,"log":[[1,1,2024,3,5,8,0,0],[2,1,2024,3,5,9,0,0]]}]}' \
        >"$folder/SanalCihazlar.json"
    status=0
    KESTROVA_SIMULATOR=$(winpath "$folder/SanalCihazlar.json") timeout 300 "$wine" \
        "$win/kestrova/kestrova-otomatik.exe" --folder "$(winpath "$folder")" >"$work/out" 2>&1 ||
        status=$?
    end_wine
    [ "$status" = 0 ] || { echo "FAIL: kestrova-otomatik.exe ended with $status"; cat "$work/out"; exit 1; }
    [ ! -s "$work/out" ] || { echo "FAIL: kestrova-otomatik.exe wrote:"; cat "$work/out"; exit 1; }
    [ "$(cat "$folder/Hareketler.txt")" = $'001,000002,1,2024/03/05,09:00:00,1\r' ] ||
        { echo "FAIL: not the one new record:"; cat "$folder/Hareketler.txt"; exit 1; }
    LC_ALL=C grep -q $', ba\xfelatan: zamanlay\xfdc\xfd\r$' "$folder/Aktarim.log" ||
        { echo "FAIL: no block of the schedule in Aktarim.log:"; cat "$folder/Aktarim.log"; exit 1; }
    echo "kestrova-otomatik.exe: GUI subsystem, silent, one new record, its block in Aktarim.log"
    # From a folder that every account may write (Wine keeps the access list as the Unix mode),
    # kestrova-otomatik refuses to run, for a task of the operator's password or one it cannot
    # tell, and says what to fix in the run log; nothing is transferred.
    open="$work/herkese-acik"
    mkdir -p "$open"
    cp "$win/kestrova/kestrova-otomatik.exe" "$open/"
    chmod 777 "$open"
    printf '{"terminals":[{"machineNumber":1,"usb":true,"log":[[3,1,2024,3,6,8,0,0]]}]}' \
        >"$folder/SanalCihazlar.json"
    status=0
    KESTROVA_SIMULATOR=$(winpath "$folder/SanalCihazlar.json") timeout 300 "$wine" \
        "$open/kestrova-otomatik.exe" --folder "$(winpath "$folder")" >"$work/out" 2>&1 || status=$?
    end_wine
    [ "$status" = 1 ] || { echo "FAIL: kestrova-otomatik.exe from an open folder ended with $status"; exit 1; }
    grep -q '000003' "$folder/Hareketler.txt" && { echo "FAIL: transferred from an open folder"; exit 1; }
    iconv -f CP1254 -t UTF-8 "$folder/Aktarim.log" | grep -q "Otomatik aktarım çalıştırılmadı.*Everyone yazabilir" ||
        { echo "FAIL: no refusal in Aktarim.log:"; iconv -f CP1254 -t UTF-8 "$folder/Aktarim.log"; exit 1; }
    echo "kestrova-otomatik.exe from a folder every account may write: refused, said in Aktarim.log"
    ;;
aktar)
    # Every end-to-end case: the native kestrova-aktar on the simulator, and the Windows one
    # through DispatchDevice and the test control on the same terminals, give the same bytes.
    # The Windows program folder's name has Turkish letters and a space (Wine's file names follow
    # the Unix locale's character set; C.UTF-8 carries them).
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
        reg_add 'HKCU\Software\KestrovaTest' /v SimulatorFile \
            /d "$(winpath "$work/$name/Şube Kayıtları/SanalCihazlar.json")"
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
        # The console of Windows ends lines with CR LF; the report names the files with their
        # folder, which differs: it is read as @FOLDER@, with / between the names.
        F="$work/$name/native/" perl -pe 's/\Q$ENV{F}\E/\@FOLDER\@/g' \
            <"$work/$name/native.out" >"$work/$name/native.norm"
        F="$(winpath "$work/$name/Şube Kayıtları")\\" perl -pe \
            's/\r$//; s/\Q$ENV{F}\E/\@FOLDER\@/gi; s{\\}{/}g if /\@FOLDER\@/' \
            <"$work/$name/Şube Kayıtları.out" >"$work/$name/windows.norm"
        # Terminals read side by side say their states in the order they come: the same lines,
        # each as often (a case that lists the exact order reads one terminal at a time).
        cmp -s <(sort "$work/$name/native.norm") <(sort "$work/$name/windows.norm") ||
            problem="$problem; output differs"
        if [ -n "$problem" ]; then
            echo "FAIL [$name]: $problem"
            diff "$work/$name/native.norm" "$work/$name/windows.norm" || true
            cat "$work/$name/Şube Kayıtları.err"
            # A Windows run that said nothing at all is run again with Wine's errors shown, for
            # the reason only: the case has failed either way.
            if [ ! -s "$work/$name/Şube Kayıtları.out" ] && [ ! -s "$work/$name/Şube Kayıtları.err" ]; then
                echo "-- the same Windows run again, with Wine's errors:"
                # shellcheck disable=SC2086
                WINEDEBUG=err+all,warn+seh,warn+module timeout 120 "$wine" "$win/kestrova/kestrova-aktar.exe" \
                    --folder "$(winpath "$work/$name/Şube Kayıtları")" $args 2>&1 | tail -n 40 || true
            fi
            failed=1
        else
            echo "ok [$name]"
        fi
    done

    # Eight terminals in hand, each in a host of its own with the test control in its process,
    # against one at a time: the same bytes in both files.
    for in_hand in 1 8; do
        folder="$work/inhand-$in_hand"
        mkdir -p "$folder"
        cp -r "$source_dir/tests/e2e/cases/run-report/before/." "$folder/"
        reg_add 'HKCU\Software\KestrovaTest' /v SimulatorFile /d "$(winpath "$folder/SanalCihazlar.json")"
        timeout 120 "$wine" "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$folder")" \
            --paralel "$in_hand" >"$work/inhand-$in_hand.out" 2>&1 || true
    done
    same=1
    for file in Hareketler.txt "Backup/$(date +%Y-%m-%d).txt"; do
        cmp -s "$work/inhand-1/$file" "$work/inhand-8/$file" || same=0
    done
    if [ "$same" = 1 ] && [ -s "$work/inhand-8/Hareketler.txt" ]; then
        echo "ok [8 terminals in hand in their hosts: the files of one at a time]"
    else
        echo "FAIL: 8 terminals in hand give other files than one at a time"
        cat "$work/inhand-1.out" "$work/inhand-8.out"
        failed=1
    fi

    # KESTROVA_SIMULATOR naming a file in a folder with Turkish letters: read in UTF-16, it
    # gives the native run's bytes.
    mkdir -p "$work/sim/native/Backup" "$work/sim/Şube Kayıtları/Backup"
    cp -r "$source_dir/demo/." "$work/sim/native/"
    cp -r "$source_dir/demo/." "$work/sim/Şube Kayıtları/"
    KESTROVA_SIMULATOR="$work/sim/native/SanalCihazlar.json" \
        "$build_dir/kestrova/kestrova-aktar" --folder "$work/sim/native" >/dev/null 2>&1 || true
    status=0
    KESTROVA_SIMULATOR="$(winpath "$work/sim/Şube Kayıtları/SanalCihazlar.json")" \
        timeout 120 "$wine" "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$work/sim/Şube Kayıtları")" \
        >"$work/sim/out" 2>&1 || status=$?
    if [ "$status" = 3 ] && cmp -s "$work/sim/native/Hareketler.txt" "$work/sim/Şube Kayıtları/Hareketler.txt"; then
        echo "ok [KESTROVA_SIMULATOR with Turkish letters]"
    else
        echo "FAIL: KESTROVA_SIMULATOR with Turkish letters: exit $status"
        cat "$work/sim/out"
        failed=1
    fi

    # In a console (a pseudo-terminal here): Turkish letters through the wide-character call,
    # and the console's code page as it was before.
    console=$(script -qec "$wine cmd /c \"chcp 857 & $(winpath "$win/kestrova/kestrova-aktar.exe") --help & chcp\"" /dev/null </dev/null | tr -d '\r')
    if grep -q "KLASÖR" <<<"$console" && [ "$(grep -c ': 857' <<<"$console")" = 2 ]; then
        echo "ok [console: Turkish letters, code page 857 kept]"
    else
        echo "FAIL: in a console"
        echo "$console"
        failed=1
    fi
    exit $failed
    ;;
share)
    # An output folder on a network share: \\sunucu\bordro through Wine's drive mapping of UNC
    # paths (dosdevices/unc/<server>/<share>), and Y: as a network drive onto the same folder.
    # Two program folders transfer into the one file on the share at the same time: the file's
    # writer lock (a byte range far past its end) keeps them from writing at the same time, and every
    # record is in the file once, as a whole line. The path stays as typed in Ayarlar.ini.
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    work=$(mktemp -d)
    trap 'rm -rf "$work"; "$wine" reg delete "HKLM\\Software\\Wine\\Drives" /v y: /f >/dev/null 2>&1; rm -f "$WINEPREFIX/dosdevices/y:" "$WINEPREFIX/dosdevices/unc/sunucu/bordro"; end_wine' EXIT
    share="$work/paylasim"
    mkdir -p "$share" "$WINEPREFIX/dosdevices/unc/sunucu"
    ln -sfn "$share" "$WINEPREFIX/dosdevices/unc/sunucu/bordro"
    ln -sfn "$share" "$WINEPREFIX/dosdevices/y:"
    reg_add 'HKLM\Software\Wine\Drives' /v y: /d network
    end_wine  # the drive's type is read when Wine starts
    run "$win/tests/wine/network_path_tests.exe"
    for name in A B; do
        folder="$work/$name"
        mkdir -p "$folder/Backup"
        number=$([ "$name" = A ] && echo 1 || echo 2)
        printf 'CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\tAciklama\tTransferDurumu\tComportNo\tGCTip\r\n%s\tKapi\t1\t3\t\t\t0\t1\t\t\t\t\t1\r\n' "$number" \
            >"$folder/Cihazlar.Dat"
        printf '[Ayarlar]\r\nKayitDosyasi=\\\\sunucu\\bordro\\Hareketler.txt\r\n' >"$folder/Ayarlar.ini"
        printf '{"terminals":[{"machineNumber":1,"usb":true,"generateLog":{"count":3000,"seed":%s,"from":"2024-01-01"},"faults":{"callDelayMs":1}}]}' "$number" \
            >"$folder/SanalCihazlar.json"
    done
    pids=()
    for name in A B; do
        KESTROVA_SIMULATOR=$(winpath "$work/$name/SanalCihazlar.json") timeout 300 "$wine" \
            "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$work/$name")" \
            >"$work/$name.out" 2>&1 &
        pids+=($!)
    done
    for i in 0 1; do
        status=0
        wait "${pids[$i]}" || status=$?
        [ "$status" = 0 ] || { echo "FAIL: run $i ended with $status"; cat "$work"/*.out; exit 1; }
    done
    lines=$(wc -l <"$share/Hareketler.txt")
    whole=$(grep -c $'^00[12],[0-9]\{6\},[^,]*,[0-9/]\{10\},[0-9:]\{8\},[0-9]\{1,\}\r$' "$share/Hareketler.txt" || true)
    # The lines of each run in one block, never one run's line between the other's.
    blocks=$(cut -c1-3 "$share/Hareketler.txt" | uniq | wc -l)
    if [ "$lines" = 6000 ] && [ "$whole" = 6000 ] && [ "$blocks" = 2 ]; then
        echo "ok [two program folders into \\\\sunucu\\bordro\\Hareketler.txt: 6000 whole lines, each run's in one block]"
    else
        echo "FAIL: the file on the share: $lines lines, $whole whole, $blocks blocks"
        exit 1
    fi
    grep -q 'KayitDosyasi=\\\\sunucu\\bordro\\Hareketler.txt' "$work/A/Ayarlar.ini" ||
        { echo "FAIL: the UNC path was not kept"; cat "$work/A/Ayarlar.ini"; exit 1; }
    ;;
kaydet)
    # Kaydet in a fresh prefix, silently (/S) as the installer runs it: the four files beside it
    # are copied into the system folder of the control's bitness (the test control is 64-bit:
    # system32; a 32-bit one: syswow64), files already there are replaced, the control is
    # registered and can be created afterwards, and twice gives the same. Each failure stops it
    # with its exit code: a missing file, a file held by the running surrogate, a regsvr32 that
    # cannot run (a 32-bit one here).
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
    # Kaydet's exit code; it waits for regsvr32 itself (a wineserver -w would also wait for a
    # running surrogate).
    kaydet() {
        local status=0
        run "$(winpath "$kit/kaydet.exe")" /S >&2 || status=$?
        echo "$status"
    }

    # Before Kaydet the control cannot be created: the transfer says so and ends with 1.
    mkdir -p "$kit/program"
    status=0
    output=$(run "$win/kestrova/kestrova-aktar.exe" --folder "$(winpath "$kit/program")") || status=$?
    [ "$status" = 1 ] && grep -q "Kaydet" <<<"$output" ||
        { echo "FAIL: without the control: exit $status, $output"; exit 1; }
    echo "ok [no control: $(head -n 1 <<<"$output" | tr -d '\r')]"
    check_copied() {  # FOLDER FILE...
        local folder=$1
        shift
        for f in "$@"; do
            cmp -s "$kit/$f" "$folder/$f" || { echo "FAIL: $f not copied into $folder"; exit 1; }
        done
    }
    check_registered() {
        "$wine" reg query "HKCR\\CLSID\\$clsid\\InprocServer32" 2>/dev/null | tr -d '\r' |
            grep -qi 'system32\\sbxpc.ocx' || { echo "FAIL: control not registered"; exit 1; }
        "$wine" reg query "HKLM\\Software\\Classes\\AppID\\$clsid" /v DllSurrogate >/dev/null 2>&1 ||
            { echo "FAIL: surrogate not registered"; exit 1; }
    }
    for attempt in first second; do
        status=$(kaydet)
        [ "$status" = 0 ] || { echo "FAIL: Kaydet ended with $status"; exit 1; }
        check_copied "$system" "${files[@]}"
        for f in "${files[@]}"; do
            [ ! -e "$wow64/$f" ] || { echo "FAIL: the 64-bit control's $f went into syswow64"; exit 1; }
        done
        check_registered
        check_appid
        echo "ok [kaydet, $attempt run]"
    done
    # The control that Kaydet registered, created in process and out of process.
    surrogate_path_for_wine
    run "$win/tests/wine/dispatch_tests.exe" --gtest_filter='*ConnectsByRoute/*'

    # An upgrade while the surrogate (left by the test above) still holds the control: a copy
    # that did not happen is said with exit 2, never skipped silently.
    echo "sbxpc v3" >>"$kit/sbxpc.ocx"
    status=$(kaydet)
    if cmp -s "$kit/sbxpc.ocx" "$system/sbxpc.ocx"; then
        [ "$status" = 0 ] || { echo "FAIL: upgrade copied, yet exit $status"; exit 1; }
        echo "ok [kaydet, upgrade beside the surrogate: replaced]"
    else
        [ "$status" = 2 ] || { echo "FAIL: a held control was not replaced, yet Kaydet ended with $status"; exit 1; }
        echo "ok [kaydet, control held by the surrogate: not replaced, exit 2]"
    fi
    # The surrogate never ends by itself: ended here, so that the waits below can end.
    end_wine
    cp "$win/tests/wine/TestControl.dll" "$kit/sbxpc.ocx"

    # A missing file: the files before it copied, then Kaydet stops; nothing registered.
    "$wine" reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null 2>&1
    "$wine" reg delete "HKLM\\Software\\Classes\\AppID\\$clsid" /f >/dev/null 2>&1
    rm -f "$kit/GEN_FONT.dll" "$system"/{SBPCCOMM.DLL,sbxpc.ocx,SBXPCDLL.dll,GEN_FONT.dll}
    status=$(kaydet)
    [ "$status" = 1 ] || { echo "FAIL: a missing file gave exit $status"; exit 1; }
    check_copied "$system" SBPCCOMM.DLL sbxpc.ocx SBXPCDLL.dll
    [ ! -e "$system/GEN_FONT.dll" ] || { echo "FAIL: a missing file appeared"; exit 1; }
    if "$wine" reg query "HKLM\\Software\\Classes\\AppID\\$clsid" >/dev/null 2>&1; then
        echo "FAIL: surrogate values written after a failure"; exit 1
    fi
    echo "ok [kaydet, one file missing: exit 1, nothing registered]"

    # A 32-bit control (here the 32-bit Kaydet stands in for it): its files go into syswow64, and
    # syswow64's regsvr32, which this 64-bit Wine cannot run, stops Kaydet before the surrogate.
    echo "GEN_FONT.dll v2" >"$kit/GEN_FONT.dll"
    cp "$win32/kaydet/kaydet.exe" "$kit/sbxpc.ocx"
    rm -f "$wow64"/{SBPCCOMM.DLL,sbxpc.ocx,SBXPCDLL.dll,GEN_FONT.dll} "$system/SBPCCOMM.DLL"
    status=$(kaydet)
    check_copied "$wow64" "${files[@]}"
    [ ! -e "$system/SBPCCOMM.DLL" ] || { echo "FAIL: the 32-bit control's files went into system32"; exit 1; }
    [ "$status" = 3 ] || [ "$status" = 4 ] || { echo "FAIL: 32-bit regsvr32 under 64-bit Wine: exit $status"; exit 1; }
    if "$wine" reg query "HKLM\\Software\\Wow6432Node\\Classes\\AppID\\$clsid" >/dev/null 2>&1; then
        echo "FAIL: surrogate values written after regsvr32 failed"; exit 1
    fi
    echo "ok [kaydet, 32-bit control: into syswow64, regsvr32 failure $status said]"
    ;;
windows)
    # The window tests, cross-built, in Wine's own windows in a virtual X server.
    in_x
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 QTEST_FUNCTION_TIMEOUT=60000
    failed=0
    for window_test in AnaFormTest DeviceWindowsTest PersonnelWindowsTest MainWindowUseTest; do
        # QtTest's report through a file: a test that is ended early loses its buffered output.
        report="$build_dir/wine-$window_test.txt"
        rm -f "$report"
        if run "$win/tests/$window_test.exe" -o "$(winpath "$report"),txt" >/dev/null; then
            grep -v '^QCRITICAL.*EnableNonClientDpiScaling' "$report" || true
            continue
        fi
        grep -v '^QCRITICAL.*EnableNonClientDpiScaling' "$report" || true
        # Under Wine a test that waits for a modal dialog now and then never sees it and times
        # out (never natively; cause not found yet). Its failed functions run once more, in a
        # process of their own, and the retry is said; failing again fails the step.
        mapfile -t again < <(sed -n 's/^FAIL! *: [A-Za-z]*::\([A-Za-z0-9_]*\)().*/\1/p' "$report" | sort -u)
        retry="$build_dir/wine-$window_test-again.txt"
        rm -f "$retry"
        if [ ${#again[@]} -gt 0 ] &&
            run "$win/tests/$window_test.exe" -o "$(winpath "$retry"),txt" "${again[@]}" >/dev/null; then
            echo "RETRIED under Wine, passed the second time: $window_test ${again[*]}"
        else
            [ -f "$retry" ] && grep -v '^QCRITICAL.*EnableNonClientDpiScaling' "$retry"
            echo "FAIL: $window_test"
            failed=1
        fi
    done
    exit $failed
    ;;
product)
    # The product as an operator gets it, in a fresh prefix: the installer with the vendor's
    # files beside it (here the test control) installs the programs and runs Kaydet; the window
    # program on the demo's terminals, reached through the COM surrogate, transfers from the
    # window the same bytes as the native run; without the control it says so and ends with 1;
    # the uninstaller takes the programs and leaves the operator's data.
    in_x
    export WINEPREFIX="$build_dir/wineprefix-product" LANG=C.UTF-8 LC_ALL=C.UTF-8
    work=$(mktemp -d)
    pid=""
    trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"; end_wine' EXIT
    # Wine links the prefix's Desktop to the user's own: a home of the test's.
    export HOME="$work/home"
    mkdir -p "$HOME/Desktop"
    new_prefix
    fail() { echo "FAIL: $*"; exit 1; }
    installer="$win/Kestrova-2.1-Kurulum.exe"
    echo "installer: $(du -k "$installer" | cut -f1) KiB"

    mkdir -p "$work/kit"
    cp "$installer" "$work/kit/"
    cp "$win/tests/wine/TestControl.dll" "$work/kit/sbxpc.ocx"
    for f in SBPCCOMM.DLL SBXPCDLL.dll GEN_FONT.dll; do echo "$f" >"$work/kit/$f"; done
    started=$(date +%s%N)
    run "$(winpath "$work/kit/Kestrova-2.1-Kurulum.exe")" /S
    wineserver -w
    echo "installed in $(since "$started") s"
    app="$WINEPREFIX/drive_c/Kestrova"
    for f in kestrova.exe kestrova-aktar.exe kestrova-cihaz.exe Kaldir.exe Lisanslar.txt Backup; do
        [ -e "$app/$f" ] || fail "the installer did not put $f into C:\\Kestrova"
    done
    # Kaydet ran from the administrators' folder, never from the one every user can write.
    [ ! -e "$app/kaydet.exe" ] && [ ! -e "$app/sbxpc.ocx" ] || fail "Kaydet or the control in C:\\Kestrova"
    [ -e "$WINEPREFIX/drive_c/Program Files/Kestrova/Kaydet/kaydet.exe" ] || fail "no Kaydet under Program Files"
    iconv -f UTF-16 -t UTF-8 "$app/Kurulum.log" | grep -q "bileşeni kuruldu" ||
        fail "Kurulum.log does not say that the component was installed"
    menu=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Kestrova/Kestrova.lnk' | head -n 1)
    desktop="$HOME/Desktop/Kestrova.lnk"
    [ -e "$desktop" ] || desktop=""
    [ -n "$menu" ] && [ -n "$desktop" ] || fail "shortcuts missing (menu '$menu', desktop '$desktop')"
    check_appid
    echo "ok [installed: programs, shortcuts, control registered by Kaydet]"
    # The installed host of a terminal in hand loads the vendor's 32-bit control in process: a
    # 32-bit program (the PE header's machine 0x14c), of the GUI subsystem, so that Windows opens
    # no console for it, importing only system-folder DLLs at start.
    host="$app/kestrova-cihaz.exe"
    header=$(od -An -tx1 -v -N 4096 "$host" | tr -d ' \n')
    pe_offset=$((0x${header:126:2}${header:124:2}${header:122:2}${header:120:2}))
    [ "${header:$((pe_offset * 2)):8}" = 50450000 ] || fail "kestrova-cihaz.exe has no PE header"
    machine=${header:$((pe_offset * 2 + 10)):2}${header:$((pe_offset * 2 + 8)):2}
    [ "$machine" = 014c ] || fail "the installed kestrova-cihaz.exe is for machine 0x$machine, not 0x014c (32-bit)"
    i686-w64-mingw32-objdump -p "$host" >"$work/host.pe"
    grep -q 'Subsystem.*(Windows GUI)' "$work/host.pe" ||
        fail "the installed kestrova-cihaz.exe is not a GUI-subsystem program"
    imports_only_known_dlls i686-w64-mingw32-objdump "$host"
    echo "ok [installed host: 32-bit (machine 0x$machine), GUI subsystem, system-folder DLLs only]"
    # The install folder's own access list: the installing account, SYSTEM and Administrators.
    KESTROVA_INSTALLED_FOLDER='C:\Kestrova' run "$win/tests/wine/folder_access_tests.exe" \
        --gtest_also_run_disabled_tests --gtest_filter='*TheInstalledFolderIsOnlyTheOperators'

    # The vendor's control is 32-bit: the window program (64-bit) reaches its own control only
    # through the surrogate, and a transfer's terminals each through a host of its own (the
    # demo's four ticked terminals are four in hand at once, AyniAndaCihaz's default). The test
    # control loads only into those two, as the vendor's does on Windows. This Wine runs no
    # 32-bit code: for this test alone the 64-bit host, built beside the programs, is copied over
    # the installed 32-bit one (its own check is above), so that it can load the 64-bit test
    # control; the uninstaller below takes it as it would the installed one.
    cp "$win/kestrova/kestrova-cihaz.exe" "$app/kestrova-cihaz.exe"
    surrogate_path_for_wine
    reg_add 'HKCU\Software\KestrovaTest' /v OnlyInSurrogateOrHost /d 1
    cp -r "$source_dir/demo/." "$app/"
    reg_add 'HKCU\Software\KestrovaTest' /v SimulatorFile \
        /d 'C:\Kestrova\SanalCihazlar.json'
    mkdir -p "$work/native/Backup"
    cp -r "$source_dir/demo/." "$work/native/"
    "$build_dir/kestrova/kestrova-aktar" --folder "$work/native" >/dev/null 2>&1 || true
    # As after a restart: the installer's Wine processes (its desktop among them) are ended.
    end_wine

    title='Kestrova Zaman Sistemleri - Tel: 0 (212) 000 00 00 - v2.1'
    # shellcheck source=../windows/x_window.sh
    source "$source_dir/tests/windows/x_window.sh"
    started=$(date +%s%N)
    (cd "$app" && exec "$wine" "C:\\Kestrova\\kestrova.exe") >"$work/program.log" 2>&1 &
    pid=$!
    window=$(find_window 'Kestrova Zaman Sistemleri')
    [ -n "$window" ] || { cat "$work/program.log"; fail "no main window under Wine"; }
    echo "window up in $(since "$started") s"
    shown=$(xdotool getwindowname "$window")
    # The program folder first (as Windows spells it), then the program's title.
    case "$shown" in
        [Cc]:\\[Kk]estrova" - $title") ;;
        *) fail "the window system shows the title '$shown'" ;;
    esac
    check_centred "$window" 30
    # The three pages, each shown by a click on its tab, each a picture of its own.
    screens="$build_dir/wine-screens"
    mkdir -p "$screens"
    # The settings page reads the folder's task from the Task Scheduler when it opens, which
    # Wine starts on first use: each picture is taken once the page has changed (10 s at most).
    # A click that comes while the new window is still settling is clicked again, as a user
    # would.
    sleep 1
    previous=$(xwd -silent -id "$window" | md5sum)
    for tab in 3 2 1; do
        for attempt in 1 2 3; do
            xdotool mousemove --window "$window" $((tab * 152 - 76)) 17 click 1
            changed=""
            for _ in $(seq 10); do
                sleep 0.5
                xwd -silent -id "$window" >"$screens/page-$tab.xwd"
                if [ "$(md5sum <"$screens/page-$tab.xwd")" != "$previous" ]; then
                    changed=1
                    break
                fi
            done
            [ -n "$changed" ] && break
            echo "page $tab: no change after click $attempt"
        done
        previous=$(md5sum <"$screens/page-$tab.xwd")
    done
    if [ "$(md5sum "$screens"/page-*.xwd | cut -d' ' -f1 | sort -u | wc -l)" != 3 ]; then
        xwd -silent -root >"$screens/screen.xwd"
        xdotool search --name . getwindowname %@ 2>/dev/null | grep -v '^Default IME$' || true
        fail "the three page tabs do not show three pages"
    fi
    echo "ok [main window: '$shown', ${WIDTH}x${HEIGHT}+$X+$Y, three pages]"

    # The hosts of this prefix running now (other prefixes' Wine may run beside it).
    hosts_running() {
        local p count=0
        for p in $(pgrep -f 'kestrova-cihaz\.exe' || true); do
            grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$p/environ" 2>/dev/null && count=$((count + 1))
        done
        echo "$count"
    }
    # "Bilgileri Aktar" clicked with the mouse.
    started=$(date +%s%N)
    xdotool mousemove --window "$window" 92 300 click 1
    most_hosts=0
    for _ in $(seq 600); do
        hosts=$(hosts_running)
        [ "$hosts" -gt "$most_hosts" ] && most_hosts=$hosts
        [ -f "$app/Hareketler.txt" ] && [ "$(wc -l <"$app/Hareketler.txt")" -ge 441 ] &&
            [ -n "$(find "$app/Backup" -name '*.txt' -size +1)" ] && break
        sleep 0.1
    done
    sleep 2
    echo "transfer in $(since "$started") s, up to $most_hosts terminal hosts at once"
    [ "$most_hosts" -gt 0 ] || fail "the transfer started no terminal host"
    for file in Hareketler.txt "Backup/$(date +%Y-%m-%d).txt"; do
        cmp "$work/native/$file" "$app/$file" || fail "$file differs from the native run"
    done
    echo "ok [transfer from the window through the terminal hosts: $(wc -l <"$app/Hareketler.txt") lines, same bytes as native]"
    # "Kapat", 97x33 at (358, 374) of the window.
    xdotool mousemove --window "$window" 406 390 click 1
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "Kapat did not end the program"
    wait "$pid" 2>/dev/null || true
    pid=""
    end_wine

    # Without a registered control: the message, and exit 1 once it is answered.
    "$wine" reg delete "HKCR\\CLSID\\$clsid" /f >/dev/null 2>&1
    (cd "$app" && exec "$wine" "C:\\Kestrova\\kestrova.exe") >"$work/program.log" 2>&1 &
    pid=$!
    box=$(find_window '^Kestrova$')
    [ -n "$box" ] || fail "no message without the control"
    xwd -silent -id "$box" >"$screens/no-control.xwd"
    xdotool key --window "$box" Return
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 1 ] || fail "without the control the program ended with $status"
    echo "ok [no control: a message, exit 1]"
    end_wine

    # An install into a folder the operator cannot write is refused, with exit code 2 (Wine
    # runs as an administrator: a drive on /proc is what it cannot write).
    ln -sfn /proc "$WINEPREFIX/dosdevices/q:"
    status=0
    run "$(winpath "$work/kit/Kestrova-2.1-Kurulum.exe")" /S '/D=Q:\Kestrova' || status=$?
    wineserver -w
    [ "$status" = 2 ] || fail "an install into a folder that cannot be written ended with $status"
    echo "ok [unwritable folder refused]"

    # An existing folder that every account may write (Wine keeps the access list as the Unix
    # mode) is taken and cut from that before anything is written into it.
    mkdir -p "$WINEPREFIX/drive_c/Acik"
    chmod 777 "$WINEPREFIX/drive_c/Acik"
    run "$(winpath "$work/kit/Kestrova-2.1-Kurulum.exe")" /S '/D=C:\Acik'
    wineserver -w
    KESTROVA_INSTALLED_FOLDER='C:\Acik' run "$win/tests/wine/folder_access_tests.exe" \
        --gtest_also_run_disabled_tests --gtest_filter='*TheInstalledFolderIsOnlyTheOperators'
    echo "ok [a folder every account could write: installed, only the operator's]"

    # The uninstaller: the folder's scheduled task, the programs and shortcuts go, the
    # operator's data stays.
    printf '[Ayarlar]\r\nYedek=1\r\n' >>"$app/Ayarlar.ini"
    mkdir -p "$WINEPREFIX/drive_c/windows/system32/tasks"
    run "$(winpath "$app/Kaldir.exe")" /S
    wineserver -w
    for f in kestrova.exe kestrova-aktar.exe kestrova-cihaz.exe kaydet.exe Kaldir.exe sbxpc.ocx; do
        [ ! -e "$app/$f" ] || fail "the uninstaller left $f"
    done
    [ ! -e "$menu" ] && [ ! -e "$desktop" ] || fail "the uninstaller left the shortcuts"
    for f in Ayarlar.ini Data Cihazlar.Dat Hareketler.txt "Backup/$(date +%Y-%m-%d).txt"; do
        [ -e "$app/$f" ] || fail "the uninstaller took the operator's $f"
    done
    echo "ok [uninstalled: programs gone, data kept]"
    ;;
cleanup)
    end_wine "$build_dir/wineprefix"
    end_wine "$build_dir/wineprefix-kaydet"
    end_wine "$build_dir/wineprefix-product"
    ;;
*) echo "unknown step $step" >&2; exit 2 ;;
esac
