# Top-level commands. `make test`, `make unit` and `make run` do all set-up on a fresh Debian 12 machine
# (as root).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build test unit run format clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The quick tests only: those that stay in their own process (label unit).
unit: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L unit

# Formats the C and C++ sources as .clang-format says (scripts/format.sh --check only checks).
format: deps
	./scripts/format.sh

run: build
	./scripts/run-example.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
