#!/usr/bin/env bash
# Makes the root of a bare Debian 12 machine in the folder named: the minimal
# base variant with git, make and ca-certificates only, from the apt sources
# this machine uses. CI keeps it as a base and works on copies of it; a change
# to this script makes the base anew.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 NEW-FOLDER" >&2; exit 2; }
target=$1
[ ! -e "$target" ] || { echo "$0: $target exists; it makes a new folder only" >&2; exit 2; }

# The host's deb822 and one-line sources both describe where bookworm comes from.
sources=()
[ -s /etc/apt/sources.list ] && sources+=(/etc/apt/sources.list)
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "$0: no apt sources on this machine" >&2; exit 1; }

mmdebstrap --mode=root --variant=minbase --include=git,make,ca-certificates \
    --quiet bookworm "$target" "${sources[@]}"
