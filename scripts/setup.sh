#!/usr/bin/env bash
# Installs the Debian packages that Kestrova needs to build, run and test, only those missing,
# and generates the Turkish locale tr_TR.UTF-8 that the Windows tests run in when it is not there
# yet. Works as root and, for other users, through sudo; a second run changes nothing.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2
    xvfb xauth x11-utils x11-apps xdotool libx11-dev openbox
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 googletest nsis dpkg-dev locales
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# locale -a names it tr_TR.utf8.
has_turkish_locale() { locale -a 2>/dev/null | grep -qix 'tr_TR\.utf-\?8'; }

if [ ${#missing[@]} -eq 0 ] && has_turkish_locale; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Eksik paketler (${missing[*]:-yok}) ya da tr_TR.UTF-8 yerel ayarı var; kurmak için root ya da sudo gerekiyor." >&2
    exit 1
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Kuruluyor: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! has_turkish_locale; then
    echo "tr_TR.UTF-8 yerel ayarı oluşturuluyor"
    # Listed in locale.gen, so that a later locale-gen (a glibc upgrade) keeps it.
    if grep -q '^# *tr_TR.UTF-8 UTF-8' /etc/locale.gen; then
        "${as_root[@]}" sed -i 's/^# *\(tr_TR.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^tr_TR.UTF-8 UTF-8' /etc/locale.gen; then
        echo 'tr_TR.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${as_root[@]}" locale-gen >/dev/null
    has_turkish_locale || { echo "tr_TR.UTF-8 yerel ayarı oluşturulamadı" >&2; exit 1; }
fi
