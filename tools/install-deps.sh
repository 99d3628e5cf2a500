#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Installs nothing
# when everything is already there, so a second run is quiet and fast.
set -euo pipefail

native_pkgs=(cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
             python3 python3-pefile python3-numpy python3-pil sox libfreetype-dev fonts-dejavu-core
             libpng-dev zlib1g-dev python3-matplotlib)
cross_pkgs=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev)
wine_pkgs=(wine wine32:i386 libasound2:i386 libasound2-plugins:i386)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${native_pkgs[@]}" "${cross_pkgs[@]}" "${wine_pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
