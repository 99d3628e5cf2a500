# The two commands a newcomer types. Everything else is CMake (CMakePresets.json).
#   make        install what is missing, build both targets, fill dist/, run the bench
#   make test   build and run every test, native (plain and sanitized) and under Wine

.PHONY: all deps native win32 native-asan dist test test-native test-asan test-win32 assets bench clean release

JOBS ?= $(shell nproc)

all: dist
	@if [ -x build/native/bench/bench ]; then build/native/bench/bench --default --out out/; \
	else echo "Built:"; find dist -type f | sort; fi

deps:
	@tools/install-deps.sh

native win32 native-asan: deps
	@cmake --preset $@ >/dev/null
	@cmake --build --preset $@ -j $(JOBS)

dist: native win32
	@rm -rf dist && mkdir -p dist
	@cp -r build/win32/modules/. dist/

test: test-native test-asan test-win32

test-native: native
	@ctest --preset native -j $(JOBS)

test-asan: native-asan
	@ctest --preset native-asan -j $(JOBS)

test-win32: win32
	@ctest --preset win32 -j $(JOBS)

# Regenerates every picture and wave from code (they are committed).
assets: native
	@build/native/tools/assetgen/assetgen .

# The archive a panel builder installs from: release/vxr-engine-gauges-<VERSION>.zip and its .sha256.
release: win32
	@/usr/bin/python3 tools/release/make_release.py --modules build/win32/modules --out release

clean:
	rm -rf build dist out
