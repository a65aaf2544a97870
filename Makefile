# The commands: `make run`, `make test`, `make check` (the quick tests only)
# and `make package`. Each installs what is missing, configures and builds
# first.

# Every Debian package the build, the tests and `make run` need, by concern.
# libqt6svg6 draws the editor's built-in icon.
BUILD_PACKAGES := cmake g++ make ninja-build qt6-base-dev libxcb1-dev libqt6svg6
# The sanitizer and fuzzer run-time must be of the installed clang's version.
CLANG_RUNTIME_PACKAGE := $(shell tools/clang-runtime-package)
TEST_PACKAGES := libgtest-dev fuse-emulator-utils fonts-dejavu-core desktop-file-utils man-db acl \
                 fusefat dosfstools exfat-fuse exfatprogs fuse3 \
                 clang $(CLANG_RUNTIME_PACKAGE)
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine wine64
DESKTOP_TEST_PACKAGES := xvfb openbox xdotool x11-utils python3-xlib imagemagick qt6-gtk-platformtheme
EMULATOR_PACKAGES := fuse-emulator-sdl opense-basic zmakebas pasmo xvfb python3-xlib
# CPack picks the programs whose dependencies dpkg-shlibdeps reads with `file`.
PACKAGING_PACKAGES := dpkg-dev lintian zip file
PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES) $(WINDOWS_PACKAGES) $(DESKTOP_TEST_PACKAGES) \
            $(EMULATOR_PACKAGES) $(PACKAGING_PACKAGES)

# Only for the benchmarks and the screenshot (`make bench`, `make screenshot`).
TOOL_PACKAGES := xvfb xdotool hyperfine time imagemagick openbox x11-utils python3-xlib pasmo bc \
                 python3

BUILD := build
# The whole suite again under AddressSanitizer and UBSan, with the fuzzer.
SAN_BUILD := $(BUILD)/sanitize
# tapewright.exe, cross-compiled and tested under Wine.
WIN_BUILD := $(BUILD)/windows
FUZZ_SECONDS := 300
SAN_ENV := ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build sanitize-build windows-build run test check package fuzz bench screenshot \
        clean

all: build

# The second line matters only where apt knew no clang before the first
# installed one: now its run-time can be named.
deps:
	@tools/ensure-packages $(PACKAGES)
	@tools/ensure-packages $$(tools/clang-runtime-package)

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
	  echo "to see the example tape load in an emulator: make emulate"; \
	  cd $(RUN_DIR) && ../editor/morvapaint; \
	else \
	  echo "no display: not opening morvapaint (it would edit $(CURDIR)/$(RUN_DIR)/Morva.bin)"; \
	fi

test: build sanitize-build windows-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
	cd $(WIN_BUILD) && ctest --output-on-failure

# The tests labelled slow (fuzzing, Wine, the package, the desktop and the
# emulator) are left to `make test`.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE slow

# The Debian package and the Windows zip, both left in $(BUILD)/.
VERSION = $(shell sed -n 's/^project.morva VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package: build windows-build
	cd $(BUILD) && cpack -G DEB
	cp $(WIN_BUILD)/tapewright-$(VERSION)-win64.zip $(BUILD)/
	@echo "built $(CURDIR)/$(BUILD)/morva-tools_$(VERSION)_$$(dpkg --print-architecture).deb"
	@echo "built $(CURDIR)/$(BUILD)/tapewright-$(VERSION)-win64.zip"

# make fuzz FUZZ_SECONDS=600
fuzz: sanitize-build
	$(SAN_ENV) $(SAN_BUILD)/tests/fuzz/fuzz_conversion -max_total_time=$(FUZZ_SECONDS) \
	  -print_final_stats=1 $(SAN_BUILD)/tests/fuzz/fuzz-corpus tests/fuzz/corpus

bench: build
	@tools/ensure-packages $(TOOL_PACKAGES)
	bench/startup.sh $(BUILD)
	bench/startup_painted.py $(BUILD)/editor/morvapaint
	bench/convert.sh $(BUILD)
	bench/hostile_sizes.sh $(BUILD)
	bench/check_loop.sh $(JOBS)
	bench/emulator_cases.sh $(BUILD)
	bench/input_latency.py $(BUILD)
	bench/grid_repaint.sh $(BUILD)

screenshot: build
	@tools/ensure-packages $(TOOL_PACKAGES)
	tools/screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# The example tape behind a BASIC loader, in Fuse with the free ROM. The ROM
# takes keywords letter by letter; in Fuse, Ctrl is Symbol Shift.
EMULATE_ROM := /usr/share/spectrum-roms/opense.rom

.PHONY: emulate

emulate: build
	@mkdir -p $(RUN_DIR)
	@cd $(RUN_DIR) && ../converter/tapewright ../../examples/hello.txt
	@printf '10 CLEAR 32767: LOAD "" CODE: RANDOMIZE USR 32768\n' > $(RUN_DIR)/loader.bas
	@zmakebas -a 10 -n loader -o $(RUN_DIR)/loader.tap $(RUN_DIR)/loader.bas
	@cat $(RUN_DIR)/loader.tap $(RUN_DIR)/hello.TAP > $(RUN_DIR)/hello-with-loader.tap
	@echo "in the emulator type L O A D, Ctrl+P twice (the quotes), then Enter"
	fuse-sdl --machine 48 --rom-48 $(EMULATE_ROM) --no-traps --no-accelerate-loader \
	  --no-auto-load --tape $(RUN_DIR)/hello-with-loader.tap
