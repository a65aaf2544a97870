# The two commands: `make run` and `make test`. Each installs what is missing,
# configures and builds first.

# Every Debian package the build, the tests and `make run` need, by concern.
BUILD_PACKAGES := cmake g++ make ninja-build qt6-base-dev
TEST_PACKAGES := libgtest-dev fuse-emulator-utils fonts-dejavu-core desktop-file-utils man-db \
                 clang libclang-rt-14-dev
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine wine64
DESKTOP_TEST_PACKAGES := xvfb openbox xdotool x11-utils python3-xlib imagemagick
EMULATOR_PACKAGES := fuse-emulator-sdl opense-basic zmakebas
PACKAGING_PACKAGES := dpkg-dev lintian zip
PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES) $(DESKTOP_TEST_PACKAGES) \
            $(EMULATOR_PACKAGES) $(PACKAGING_PACKAGES)

# Only for the benchmarks and the screenshot (`make bench`, `make screenshot`).
TOOL_PACKAGES := xvfb xdotool hyperfine time imagemagick pasmo bc python3

BUILD := build
# The whole suite again under AddressSanitizer and UBSan, with the fuzzer.
SAN_BUILD := $(BUILD)/sanitize
# tapewright.exe, cross-compiled and tested under Wine.
WIN_BUILD := $(BUILD)/windows
FUZZ_SECONDS := 300
SAN_ENV := ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build sanitize-build windows-build run test fuzz bench screenshot clean

all: build

deps:
	@tools/ensure-packages $(PACKAGES)

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(SAN_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMORVA_SANITIZE=ON -DMORVA_FUZZ=ON

sanitize-build: deps $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)

$(WIN_BUILD)/build.ninja: | deps
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMORVA_BUILD_EDITOR=OFF \
	  -DMORVA_LINUX_TAPEWRIGHT=$(CURDIR)/$(BUILD)/converter/tapewright

windows-build: deps $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The examples are used in a scratch directory, never in the sources: the
# editor edits its own copy of the sample maze, kept between runs.
RUN_DIR := $(BUILD)/run

run: build
	@mkdir -p $(RUN_DIR)
	@cd $(RUN_DIR) && ../converter/tapewright ../../examples/hello.txt
	@echo "tapewright wrote $(CURDIR)/$(RUN_DIR)/hello.TAP and hello.BIN; tzxlist says:"
	@tzxlist $(RUN_DIR)/hello.TAP
	@[ -e $(RUN_DIR)/Morva.bin ] || cp examples/Morva.bin $(RUN_DIR)/Morva.bin
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "opening morvapaint on $(CURDIR)/$(RUN_DIR)/Morva.bin"; \
	  cd $(RUN_DIR) && ../editor/morvapaint; \
	else \
	  echo "no display: not opening morvapaint (it would edit $(CURDIR)/$(RUN_DIR)/Morva.bin)"; \
	fi

test: build sanitize-build windows-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
	cd $(WIN_BUILD) && ctest --output-on-failure

# make fuzz FUZZ_SECONDS=600
fuzz: sanitize-build
	$(SAN_ENV) $(SAN_BUILD)/tests/fuzz_conversion -max_total_time=$(FUZZ_SECONDS) \
	  -print_final_stats=1 $(SAN_BUILD)/tests/fuzz-corpus tests/corpus

bench: build
	@tools/ensure-packages $(TOOL_PACKAGES)
	bench/startup.sh $(BUILD)
	bench/convert.sh $(BUILD)
	bench/hostile_sizes.sh $(BUILD)

screenshot: build
	@tools/ensure-packages $(TOOL_PACKAGES)
	tools/screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD)
