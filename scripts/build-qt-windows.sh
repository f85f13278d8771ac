#!/usr/bin/env bash
# Builds Qt base for 64-bit Windows (x86_64-w64-mingw32) from Debian's qt6-base source package,
# the same version as the installed Linux Qt, whose tools the cross build uses. Static, and only
# what Kestrova needs: Core, Gui, Widgets, Test, the windows platform plug-in and the Windows
# styles. Built once per machine into a cache folder outside the checkout; a later run finds it
# and costs nothing. Prints the Qt prefix as its last line.
#   build-qt-windows.sh [CACHE_DIR]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:-${KESTROVA_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrova}}
version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')
prefix="$cache/qt-$version-win64"
# What Qt is configured with; a prefix built with other options is built anew.
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF
    # Debian's source drops the tablet-support files.
    -DFEATURE_tabletevent=OFF
    # Without Direct2D, DirectWrite 3 would leave the windows plug-in unlinkable.
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    # Qt's own copies of these, as no Windows build of them is at hand.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF
    # The windows plug-in of Qt 6.4 does not compile without OpenGL; loaded when used.
    -DFEATURE_opengl_dynamic=ON
    -DINPUT_openssl=no
    # Parts of Gui and Widgets that no window of Kestrova uses; each one left out is build time
    # saved on every fresh machine. Images come only as PNG, which Gui reads itself.
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_movie=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_undocommand=OFF -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
    -DFEATURE_graphicsview=OFF -DFEATURE_graphicseffect=OFF -DFEATURE_mdiarea=OFF
    -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_wizard=OFF
    -DFEATURE_keysequenceedit=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF
    -DFEATURE_fontcombobox=OFF -DFEATURE_splashscreen=OFF
    -DFEATURE_sharedmemory=OFF -DFEATURE_systemsemaphore=OFF
)
recipe=$(printf '%s\n' "$version" "${options[@]}")

if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$recipe" ]; then
    echo "$prefix"
    exit 0
fi

echo "Qt $version for Windows is built once into $prefix (about a quarter of an hour on two cores)..." >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

work="$cache/qt-$version-win64-work"
mkdir -p "$work"
cd "$work"

if ! ls -d qt6-base-*/ >/dev/null 2>&1; then
    # Source packages need a deb-src line; Debian 12's sources file lists only binaries.
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | head -n 50 |
            sed 's/^Types: deb$/Types: deb-src/' |
            "${as_root[@]}" tee /etc/apt/sources.list.d/kestrova-src.sources >/dev/null
        "${as_root[@]}" apt-get update -qq
    fi
    for tool in dpkg-source; do
        command -v "$tool" >/dev/null || DEBIAN_FRONTEND=noninteractive "${as_root[@]}" \
            apt-get install -y -qq --no-install-recommends dpkg-dev
    done
    apt-get source -qq "qt6-base=$(dpkg-query -W -f='${Version}' qt6-base-dev)"
fi
qt_source=$(ls -d "$work"/qt6-base-*/ | head -n 1)

# Debian's Qt CMake packages hold the host tools (moc, uic, rcc) that the cross build runs.
host_cmake_dir=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/Qt6Config.cmake$' | head -n 1)")")

rm -rf build "$prefix"
cmake -S "$qt_source" -B build -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
    "${options[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; exit 1; }
cmake --build build >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log" >&2; exit 1; }
cmake --install build >/dev/null
echo "$recipe" >"$prefix/.complete"
rm -rf build
echo "$prefix"
