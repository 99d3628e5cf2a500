# The two commands a newcomer types. Everything else is CMake (CMakePresets.json):
# the runs below are targets of a preset's build, which knows its own paths and
# the python the checks use.
#   make        install what is missing, build both targets, fill dist/, run the bench
#   make test   build and run every test, native (plain and sanitized) and under Wine
#
# CI runs with VXR_WERROR=ON (.ci/run): every compiler warning is an error.

PRESETS := native native-asan win32
.PHONY: all deps $(PRESETS) dist test test-native test-asan test-win32 assets bench live clean release differential fuzz instructions

JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
VXR_WERROR ?= $(if $(CI),ON,OFF)

# The compilers' temporary files go to the build tree, not /tmp: a build
# leaves a few empty ones there (the tests' go to their test home).
in_tree_tmp = mkdir -p build/$(1)/tmp && TMPDIR=$(CURDIR)/build/$(1)/tmp

all: dist
	$(call in_tree_tmp,native) cmake --build --preset native --target bench_default

# Quiet and quick when everything is installed; run before every build, so a
# fresh machine needs nothing but `make`.
deps:
	@tools/install-deps.sh

# Each preset is configured once (and again when the presets or the warnings
# setting change); after that CMake re-runs its own configure whenever a
# CMakeLists.txt changes.
build/%/.configured-werror-$(VXR_WERROR): CMakePresets.json | deps
	@rm -f build/$*/.configured-werror-*
	$(call in_tree_tmp,$*) cmake --preset $* -DVXR_WERROR=$(VXR_WERROR)
	@touch $@
.PRECIOUS: build/%/.configured-werror-$(VXR_WERROR)

$(PRESETS): %: build/%/.configured-werror-$(VXR_WERROR)
	$(call in_tree_tmp,$@) cmake --build --preset $@ -j $(JOBS)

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
	COUNT=$(COUNT) SEED=$(SEED) cmake --build --preset win32 --target differential

# The fuzz targets for as long as asked: `make fuzz FUZZ_SECONDS=3600` (each;
# default 300). New inputs go to a work folder in the build tree.
FUZZ_SECONDS ?= 300
fuzz: native
	@for target in bench/fuzz/fuzz_scenario:scenarios sound/fuzz/fuzz_wave:build/native/tests/sound/fuzz/seeds; do \
	    bin=build/native/tests/$${target%%:*}; seeds=$${target#*:}; work=$$bin-corpus; \
	    rm -rf $$work && mkdir -p $$work && \
	    $$bin -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 $$work $$seeds || exit 1; \
	done

# Regenerates every picture and wave from code (they are committed).
assets: build/native/.configured-werror-$(VXR_WERROR)
	cmake --build --preset native --target assets

bench: native
	cmake --build --preset native --target bench_default

# Instructions per routine and state under callgrind, against hand-minimal
# versions of the routines (tests/switches/instructions), the bench's per
# panel second (tests/bench/instruction_cost.py) and a live tick's, the
# target's and the server's with a page and without (tests/live): figures,
# no verdict.
instructions: native
	cmake --build --preset native --target instruction_bench
	cmake --build --preset native --target bench_instruction_cost
	cmake --build --preset native --target live_tick_cost_bench
	cmake --build --preset native --target live_page_tick_cost_bench

# The default panel in real time, served to a browser (the address is printed);
# an edited module is rebuilt and reloaded into it (bench --live --watch).
live: native
	cmake --build --preset native --target live

# The archive a panel builder installs from: release/vxr-engine-gauges-<VERSION>.zip and its .sha256.
release: win32
	cmake --build --preset win32 --target release

# What the build made, and nothing a user put beside it: out/ is the user's
# (the default run goes to build/native/default-run/), and of release/ only
# this version's archive and its checksum, which `make release` wrote.
VERSION := $(shell cat VERSION)
ARCHIVE := release/vxr-engine-gauges-$(VERSION).zip
clean:
	rm -rf build dist
	rm -f $(ARCHIVE) $(ARCHIVE).sha256
	@rmdir release 2>/dev/null || true
