#!/usr/bin/env bash
# Makes a demo program folder: the built programs beside the demo data (simulated terminals,
# device list) and an empty Backup folder. An existing folder keeps its data files, so the demo
# goes on across runs; pass --fresh to start over.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-demo-run}
if [ "${2:-}" = "--fresh" ]; then rm -rf "$target"; fi
mkdir -p "$target/Backup"
for file in demo/*; do
    name=$(basename "$file")
    [ -e "$target/$name" ] || cp -r "$file" "$target/$name"
done
for program in kestrova kestrova-aktar kestrova-cihaz; do
    if [ -x "build/kestrova/$program" ]; then cp "build/kestrova/$program" "$target/"; fi
done
