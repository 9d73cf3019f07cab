# Set-up, build, run and test. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
# The fuzz targets need clang 16 or newer.
FUZZ_CLANG ?= $(shell for v in 19 18 17 16; do command -v clang-$$v >/dev/null && echo $$v && break; done)

.PHONY: deps check-programs configure build build-program run test test-cpp test-page bench fuzz clean

deps:
	@scripts/install-deps.sh

# Every program the tests and benchmarks start comes from a package the install script installs.
check-programs: deps
	@scripts/check-programs.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Running needs only the program with its page, not the tests and benchmarks.
build-program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kalemo-folio

run: build-program
	@$(BUILD)/kalemo-folio $(ARGS)

# The builds run inside, beside the suites that need no build (scripts/test.sh).
test: check-programs
	@JOBS=$(JOBS) scripts/test.sh $(BUILD)

bench: check-programs build
	@scripts/bench.sh $(BUILD)

fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-$(FUZZ_CLANG) -DCMAKE_CXX_COMPILER=clang++-$(FUZZ_CLANG) \
	  -DKALEMO_FUZZ=ON -DKALEMO_BUILD_PAGE=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzzers

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan frontend/dist
