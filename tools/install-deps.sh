#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Installs nothing
# when everything is already there, so a second run is quiet and fast.
set -euo pipefail

# Every command and header the build and the tests use, by the package that has
# it; a minimal Debian has none of these (CI starts from one: .ci/run).
#   cmake, make, g++; clang and its sanitizer and fuzzer runtimes; GoogleTest and
#   Google Benchmark; valgrind (callgrind and its valgrind/callgrind.h for the
#   instruction counts); git (the guide's and the hot-reload tests copy the tree
#   by `git ls-files`); patch (the guide's diffs); python3 and the modules the
#   checks import; sox (the assets test reads waves with it); FreeType, DejaVu,
#   libpng and zlib (the asset generator and the bench's pictures).
native_pkgs=(cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev valgrind
             git patch python3 python3-pefile python3-numpy python3-pil python3-matplotlib sox
             libfreetype-dev fonts-dejavu-core libpng-dev zlib1g-dev)
# The live panel: Boost's header-only Beast and Asio for HTTP and WebSocket,
# nlohmann's JSON, Chromium with node for the browser tests, and iproute2's
# `ip netns` for the shared panel's test.
live_pkgs=(libboost-dev nlohmann-json3-dev chromium iproute2)
# A node that came with its own npm (another packaging of node) is kept as it is.
command -v npm >/dev/null 2>&1 || live_pkgs+=(nodejs npm)
cross_pkgs=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev)
wine_pkgs=(wine wine32:i386 libasound2:i386 libasound2-plugins:i386)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${native_pkgs[@]}" "${live_pkgs[@]}" "${cross_pkgs[@]}" "${wine_pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser tests' DevTools client, exactly as the lock file pins it; again only when the lock changed.
root="$(cd "$(dirname "$0")/.." && pwd)"
browser_dir="$root/tests/browser"
install_browser_client() {
    local stamp="$browser_dir/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$browser_dir/package-lock.json" -nt "$stamp" ]; then
        echo "install-deps: npm ci in tests/browser"
        # npm's cache and logs in the build tree, not under $HOME.
        (cd "$browser_dir" && npm ci --no-audit --no-fund --no-update-notifier --loglevel=error \
            --cache "$root/build/npm-cache" --logs-dir "$root/build/npm-cache/_logs")
    fi
}

if [ ${#missing[@]} -eq 0 ]; then
    install_browser_client
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt may hold the lock for a while (an unattended upgrade, a second build): wait for it.
lock_wait=300
apt_opts=(-o DPkg::Lock::Timeout=$lock_wait)
# That option waits for dpkg's lock only. `update` takes the lists lock too,
# and fails at once while another `apt-get update` holds it: try again while
# that lock is what stops it, as long as the wait for dpkg's.
apt_update() {
    local waited=0 said
    while ! said=$("${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq 2>&1); do
        if [[ $said != *"/var/lib/apt/lists/lock"* ]] || [ $waited -ge $lock_wait ]; then
            echo "$said" >&2
            return 1
        fi
        [ $waited -gt 0 ] || echo "install-deps: waiting for another apt-get update to let go of the lists lock"
        sleep 5
        waited=$((waited + 5))
    done
    [ -z "$said" ] || echo "$said"
}
apt_update
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y -qq --no-install-recommends "${missing[@]}"
install_browser_client
