# The front door: `make run` and `make test` set up what they need, build and go.
BUILD := build/default
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build run demo package windows test test-default test-asan test-windows fuzz bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

# The form window, started from build/default/run/ beside a copy of res/form_au.def.
run: build
	@scripts/run-sample $(BUILD)

# The form core without a window: the sample form through zrgtool into submission text.
demo: build
	@scripts/demo $(BUILD)

# The .deb of the normal build, left in build/default/.
package: configure
	@cmake --build --preset default --target package_contents -j $(JOBS)
	@cd $(BUILD) && cpack -G DEB

# The Windows edition, cross-built (the first run builds Qt and the libraries into a cache),
# packed as build/windows/quendal-<version>-win64-setup.exe and a portable zip, and its windows
# checked under Wine.
windows: bootstrap
	@scripts/make-windows $(JOBS)

# The suite runs twice: in the normal build, and built by clang with ASan, UBSan and the fuzz
# harnesses (each fuzzed for a few seconds); then the Windows core's tests, cross-built with
# mingw-w64, run under wine64.
test: test-default test-asan test-windows

test-default: build
	@ctest --preset default -j $(JOBS)

test-asan: bootstrap
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

test-windows: bootstrap
	@scripts/windows-core-test $(JOBS)

FUZZ_SECONDS ?= 60
fuzz: bootstrap
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@scripts/run-fuzz build/asan $(FUZZ_SECONDS)

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf build
