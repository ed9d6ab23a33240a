# Delvora — the two commands of the README, and the ones developers use between them.
JOBS  ?= $(shell nproc)
BUILD ?= build
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 600

.PHONY: all deps build run test bench fuzz soak clean

all: build

deps:
	@sh scripts/install-deps

build: deps
	@CCACHE_BASEDIR=$(CURDIR) CCACHE_NOHASHDIR=1 cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@CCACHE_BASEDIR=$(CURDIR) CCACHE_NOHASHDIR=1 cmake --build $(BUILD) -j $(JOBS)

run: build
	@sh scripts/run-game $(BUILD) $(ARGS)

test: deps
	@sh scripts/run-tests $(BUILD)

bench: build
	@sh scripts/run-benchmarks $(BUILD)

# The long run, not part of test: SOAK_SECONDS (default 600) of a bot match with two clients.
soak: deps
	@SOAK_SECONDS=$(SOAK_SECONDS) sh scripts/run-soak $(BUILD)

fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) sh scripts/run-fuzzers $(BUILD)/fuzz

clean:
	rm -rf $(BUILD)
