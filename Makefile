# The two commands a fresh Debian machine needs: `make run` and `make test`.
PRESET ?= default
BUILD_DIR := $(if $(filter default,$(PRESET)),build,build-$(PRESET))
# Warnings fail the build in CI; locally they are only shown.
WERROR := $(if $(CI),ON,OFF)

# `make bench-startup` runs this many busy loops beside the launches.
BUSY ?= 0

# `make fuzz` runs the fuzzer this many seconds.
FUZZ_SECONDS ?= 60

.PHONY: all help deps configure build test run bench bench-startup trace-startup sanitize fuzz tsan cross-check package package-test test-debian13 windows windows-test web web-test bench-web source release release-check clean

all: build ## the same as build

deps: ## install what building and testing need (scripts/install-deps)
	bash scripts/install-deps

configure: deps ## configure the CMake preset PRESET (default: default)
	cmake --preset $(PRESET) -DMIRTOLK_WERROR=$(WERROR)

build: configure ## build the program and its tests
	cmake --build --preset $(PRESET)

test: build ## build, then run every test
	ctest --test-dir $(BUILD_DIR) --output-on-failure

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails the run.
sanitize: deps ## every test under AddressSanitizer and UndefinedBehaviorSanitizer
	cmake --preset sanitize -DMIRTOLK_WERROR=$(WERROR)
	cmake --build --preset sanitize
	ctest --preset sanitize

# New inputs go to build-fuzz/corpus; the committed seeds are only read.
# max_len admits texts past 32,767 code units; rss_limit leaves room for the
# 98 MiB table and the sanitizers' overhead.
fuzz: deps ## the query under libFuzzer for FUZZ_SECONDS (default 60)
	cmake --preset fuzz -DMIRTOLK_WERROR=$(WERROR)
	cmake --build --preset fuzz
	mkdir -p build-fuzz/corpus build-fuzz/crashes
	build-fuzz/tests/fuzz/query_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=140000 \
	  -timeout=10 -rss_limit_mb=2048 -dict=tests/fuzz/query.dict \
	  -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 build-fuzz/corpus tests/fuzz/corpus

# The build paths under ThreadSanitizer at 1, 2, 3, 4, 8 threads and more, a
# strip against a slow strip before it, and the build begun at program entry;
# any report fails the run. Clang 14's TSan cannot place its shadow memory
# where a kernel with high-entropy ASLR maps programs, so the tests run with
# address randomisation off (setarch -R) for the build, whose test discovery
# runs the tests, and for the run.
tsan: deps ## the build paths under ThreadSanitizer
	cmake --preset tsan -DMIRTOLK_WERROR=$(WERROR)
	setarch $$(uname -m) -R cmake --build --preset tsan
	setarch $$(uname -m) -R ctest --preset tsan

# The table on 64-bit ARM (cross-built, under qemu-user) and on every x86-64
# path, held bit for bit against the plain build on x86-64; and no build with
# floating point wider than double. Warnings are errors: the cross builds are
# the proof that the guards hold.
cross-check: ## the table on 64-bit ARM and every x86-64 path, bit for bit
	bash scripts/install-deps cross
	bash scripts/cross-check -DMIRTOLK_WERROR=ON

# Opens the window; with no display at all, shows it working on a virtual one
# instead and saves a screenshot to $(BUILD_DIR)/mirtolk.png.
run: build ## build, then open the window (on Xvfb with a screenshot when there is no display)
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(BUILD_DIR)/window/mirtolk; \
	else \
	  bash scripts/run-headless $(BUILD_DIR); \
	fi

# Medians of a few repetitions of each benchmark, then the two ratios the build
# is held to. Timings are only comparable within one run.
bench: build ## the table's build against its references (Google Benchmark)
	$(BUILD_DIR)/bench/mirtolk_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true

# From launch to the window shown, mirtolk against the same window with no
# table, 21 launches each in turns on Xvfb: median, 90th percentile and worst
# of each, mirtolk's peak resident memory, and the load average. BUSY=2 runs
# two busy loops beside it, as a desktop under load would have.
bench-startup: build ## start-up of mirtolk against an empty window, and peak memory
	BUSY=$(BUSY) bash scripts/measure-startup $(BUILD_DIR) 21

# The main thread's longest single memory-map call from launch to exit, under
# strace, worst of 5 launches of each; fails over 5 ms for mirtolk.
trace-startup: build ## how long start-up's main thread waits on the memory map (strace)
	bash scripts/trace-startup $(BUILD_DIR) 5

# The Debian package for Debian 12 and 13, dist/RELEASE/mirtolk_VERSION_ARCH.deb:
# each built by sbuild in a clean tree of its release with only the
# Build-Depends (all tests run there), checked by that release's lintian, then
# by hardening-check and for its code paths (needs root or subordinate ids).
package: ## the .deb for Debian 12 and 13, built in clean trees, into dist/RELEASE/
	bash scripts/package

# The packages from dist/ in clean trees of their releases: autopkgtest runs
# debian/tests on the installed package, piuparts installs, removes and purges
# it and reports anything left behind.
package-test: ## autopkgtest and piuparts on the .deb files in dist/
	bash scripts/package-test

# `CI=true make test` on a fresh clone of HEAD in a minimal Debian 13 tree,
# run by autopkgtest (the tree is cached in ~/.cache/mirtolk).
test-debian13: ## CI=true make test on a fresh clone in a minimal Debian 13 tree
	bash scripts/test-debian13

# The Windows program, cross-built with MinGW-w64: dist/mirtolk-VERSION-x64.msi
# (the installer) and dist/mirtolk-VERSION-x64.zip (the portable program),
# each moved into dist/ only once whole.
windows: ## the Windows MSI and zip, cross-built, into dist/
	bash scripts/install-deps windows
	cmake --preset windows -DMIRTOLK_WERROR=$(WERROR)
	cmake --build --preset windows
	mkdir -p dist
	for f in build-windows/dist/mirtolk-*-x64.msi build-windows/dist/mirtolk-*-x64.zip; do \
	  cp "$$f" "dist/$$(basename "$$f").part" && mv "dist/$$(basename "$$f").part" "dist/$$(basename "$$f")" || exit 1; \
	done

# The Windows tests under Wine, in the build's own prefix (build-windows/wine):
# engine, number and window-services tests, the real mirtolk.exe on Xvfb, and
# the MSI installed, run and removed.
windows-test: windows ## build the Windows program, then run its tests under Wine
	bash scripts/windows-test build-windows

# The page: dist/mirtolk-VERSION.html, one self-contained file with the
# WebAssembly inside, which runs from disk in a browser; built with Debian's
# Emscripten and moved into dist/ only once whole.
web: ## dist/mirtolk-VERSION.html, the page with the WebAssembly inside
	bash scripts/install-deps web
	cmake --preset web -DMIRTOLK_WERROR=$(WERROR)
	cmake --build --preset web --target mirtolk
	mkdir -p dist
	for f in build-web/window/mirtolk-*.html; do \
	  cp "$$f" "dist/$$(basename "$$f").part" && mv "dist/$$(basename "$$f").part" "dist/$$(basename "$$f")" || exit 1; \
	done

# The page's tests: the number services, the query and the table's hash in
# WebAssembly under node, and the page from disk in headless Chromium driven
# by Selenium.
web-test: web ## build the page, then test it under node and in headless Chromium
	cmake --build --preset web
	ctest --preset web

# The table's build in WebAssembly under node beside the native Portable
# build, one thread each, in turns in one run; then the time to the window in
# each browser engine beside the native program's start-up.
bench-web: web ## the build in WebAssembly beside native, and the time to the window in each browser
	bash scripts/bench-web

# The committed source (HEAD) as dist/mirtolk-VERSION.tar.xz; one xz thread,
# so the bytes do not depend on the machine's cores.
VERSION = $(shell dpkg-parsechangelog -S Version)
source: ## dist/mirtolk-VERSION.tar.xz, the committed source (git archive of HEAD)
	mkdir -p dist
	git -c tar.tar.xz.command='xz -T1 -c' archive --format=tar.xz --prefix=mirtolk-$(VERSION)/ \
	  -o dist/mirtolk-$(VERSION).tar.xz.part HEAD
	mv dist/mirtolk-$(VERSION).tar.xz.part dist/mirtolk-$(VERSION).tar.xz

# Refuses a tree with uncommitted changes, versions that disagree, a
# SIGNING_KEY that cannot sign and a dist/ that is not empty; the files a
# release holds are listed in scripts/release. SIGNING_KEY=FINGERPRINT (a key
# in gpg's keyring) adds SHA256SUMS.asc.
release: ## one release in dist/: source, .deb for Debian 12 and 13, MSI, zip, the page, SHA256SUMS(.asc)
	bash scripts/release

# The release here, then again in a fresh clone elsewhere, compared byte for
# byte (diffoscope shows what differs); RELEASE_TARGETS limits them, and
# SIGNING_KEY signs the one here.
release-check: ## make release here and in a fresh clone, and compare the bytes
	bash scripts/release-check $(RELEASE_TARGETS)

# Every target with a `## ` comment, in the order of this file.
help: ## this list
	@awk -F':.*## ' '/^[a-z0-9-]+:.*## /{ printf "  %-15s %s\n", $$1, $$2 }' $(MAKEFILE_LIST)

clean: ## remove every build folder and dist/
	rm -rf build build-* dist
