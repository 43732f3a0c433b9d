# Two entry points: `make run` and `make test`. Everything else is a helper.
JOBS ?= $(shell nproc)
BUILD_RUN  := build/run
BUILD_TEST := build/test
BUILD_FUZZ := build/fuzz
BUILD_DEB  := build/deb

.PHONY: run test fuzz deb deps deps-run deps-fuzz deps-deb build-run build-test build-fuzz bench \
        clean

deps:
	@scripts/install-deps.sh

deps-run:
	@scripts/install-deps.sh --run

deps-fuzz:
	@scripts/install-deps.sh --fuzz

deps-deb:
	@scripts/install-deps.sh --deb

build-run: deps-run
	@cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFPTEST_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)

build-test: deps
	@cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DFPTEST_SANITIZE=ON -DFPTEST_WERROR=ON >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)

build-fuzz: deps-fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFPTEST_FUZZ=ON -DFPTEST_TESTS=OFF -DFPTEST_BENCH=OFF >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets

run: build-run
	@scripts/run.sh $(BUILD_RUN)

test: build-test
	@cd $(BUILD_TEST) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60) on its seed corpus.
fuzz: build-fuzz
	@scripts/fuzz.sh $(BUILD_FUZZ)

# The Debian package from a Release build, checked with lintian and the validators.
deb: deps-deb
	@JOBS=$(JOBS) scripts/make-deb.sh $(BUILD_DEB)

bench: build-run
	@scripts/bench.sh $(BUILD_RUN)

clean:
	rm -rf build
