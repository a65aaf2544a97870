# The two commands: `make run` and `make test`. Each installs what is missing,
# configures and builds first.

# Every Debian package the build, the tests and `make run` need.
PACKAGES := cmake g++ make ninja-build libgtest-dev fuse-emulator-utils

BUILD := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test clean

all: build

deps:
	@tools/ensure-packages $(PACKAGES)

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The example dump is converted in a scratch directory, never in the sources.
run: build
	@mkdir -p $(BUILD)/run
	@cd $(BUILD)/run && ../converter/tapewright ../../examples/hello.txt
	@echo "tapewright wrote $(CURDIR)/$(BUILD)/run/hello.TAP and hello.BIN; tzxlist says:"
	@tzxlist $(BUILD)/run/hello.TAP

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
