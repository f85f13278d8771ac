#!/usr/bin/env bash
# Installs the Debian packages that Kestrova needs to build, run and test, only those missing.
# Works as root and, for other users, through sudo.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev
    qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2
    xvfb xauth x11-utils x11-apps xdotool
    g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine wine64 googletest nsis dpkg-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Eksik paketler var (${missing[*]}), ama kurmak için root ya da sudo gerekiyor." >&2
    exit 1
fi

echo "Kuruluyor: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
