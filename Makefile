# The front door: `make run` and `make test` set up what they need, build and go.
BUILD := build/default
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build run test bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	@scripts/run-sample $(BUILD)

test: build
	@ctest --preset default -j $(JOBS)

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf build
