#!/usr/bin/env bash
# Installs the Debian packages replaykit builds with, when any is missing;
# given package names, installs those instead (scripts/fuzz.sh names clang 16).
# Runs apt-get directly as root, through sudo otherwise.
set -euo pipefail

packages=(g++ cmake make libcli11-dev libsimdjson-dev libspdlog-dev libfmt-dev
          libgtest-dev libgmock-dev libbenchmark-dev)
[ $# -gt 0 ] && packages=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  apt=(apt-get)
else
  apt=(sudo apt-get)
fi
echo "Installing: ${missing[*]}"
"${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}"
