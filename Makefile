# The two commands a newcomer types. Everything else is CMake (CMakePresets.json).
#   make        install what is missing, build both targets, fill dist/, run the bench
#   make test   build and run every test, native (plain and sanitized) and under Wine
#
# CI runs with VXR_WERROR=ON (.ci/run): every compiler warning is an error.

PRESETS := native native-asan win32
.PHONY: all deps $(PRESETS) dist test test-native test-asan test-win32 assets bench live clean release differential instructions

JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
VXR_WERROR ?= $(if $(CI),ON,OFF)

all: dist
	cmake --build --preset native --target bench_default

# Quiet and quick when everything is installed; run before every build, so a
# fresh machine needs nothing but `make`.
deps:
	@tools/install-deps.sh

# Each preset is configured once (and again when the presets or the warnings
# setting change); after that CMake re-runs its own configure whenever a
# CMakeLists.txt changes.
build/%/.configured-werror-$(VXR_WERROR): CMakePresets.json | deps
	@rm -f build/$*/.configured-werror-*
	cmake --preset $* -DVXR_WERROR=$(VXR_WERROR)
	@touch $@
.PRECIOUS: build/%/.configured-werror-$(VXR_WERROR)

$(PRESETS): %: build/%/.configured-werror-$(VXR_WERROR)
	cmake --build --preset $@ -j $(JOBS)

dist: native win32
	@rm -rf dist && mkdir -p dist
	@cp -r build/win32/modules/. dist/

test: test-native test-asan test-win32

test-native: native
	ctest --preset native -j $(JOBS)

test-asan: native-asan
	ctest --preset native-asan -j $(JOBS)

# The Wine runs compare their timelines with the native bench's.
test-win32: win32 native
	ctest --preset win32 -j $(JOBS)

# Random scenarios, natively and under Wine, compared line by line:
# `make differential SEED=7 COUNT=5000` (a seed is drawn and printed when none is given).
COUNT ?= 2000
differential: win32 native
	@/usr/bin/python3 tests/differential/differential.py --native-bench build/native/bench/bench \
	    --native-modules build/native/modules --wine-script bench/run-under-wine.sh \
	    --win32-bench build/win32/bench/bench.exe --win32-modules build/win32/modules \
	    --work build/differential --count $(COUNT) $(if $(SEED),--seed $(SEED))

# Regenerates every picture and wave from code (they are committed).
assets: build/native/.configured-werror-$(VXR_WERROR)
	cmake --build --preset native --target assets

bench: native
	cmake --build --preset native --target bench_default

# Instructions per routine and state under callgrind, against hand-minimal
# versions of the routines (tests/switches/instructions): figures, no verdict.
instructions: native
	cmake --build --preset native --target instruction_bench

# The default panel in real time, served to a browser (the address is printed).
live: native
	build/native/bench/bench --live

# The archive a panel builder installs from: release/vxr-engine-gauges-<VERSION>.zip and its .sha256.
release: win32
	@/usr/bin/python3 tools/release/make_release.py --modules build/win32/modules --out release

clean:
	rm -rf build dist out release
