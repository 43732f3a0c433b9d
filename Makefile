# Two entry points: `make run` and `make test`. Everything else is a helper.
JOBS ?= $(shell nproc)
BUILD_RUN  := build/run
BUILD_TEST := build/test

.PHONY: run test deps deps-run build-run build-test bench clean

deps:
	@scripts/install-deps.sh

deps-run:
	@scripts/install-deps.sh --run

build-run: deps-run
	@cmake -S . -B $(BUILD_RUN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFPTEST_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)

build-test: deps
	@cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=Debug -DFPTEST_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)

run: build-run
	@scripts/run.sh $(BUILD_RUN)

test: build-test
	@cd $(BUILD_TEST) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build-run
	@scripts/bench.sh $(BUILD_RUN)

clean:
	rm -rf build
