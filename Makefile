# The commands: `make run`, `make check` (the quick tests), `make test`
# (everything, as CI runs it), `make package`, `make install` and
# `make uninstall`. Each installs the Debian packages it needs and no more,
# configures and builds first.

# The Debian packages, by what needs them.
# Building the programs: the compiler, Qt, the X11 library the editor asks
# for its task-bar state, and rsvg-convert, which draws the editor's PNG
# icons from its SVG.
BUILD_PACKAGES := cmake g++ make ninja-build pkgconf qt6-base-dev libxcb1-dev librsvg2-bin
# Running them: libqt6svg6 draws the editor's built-in icon; `make run`
# shows what tzxlist reads in the example tape.
RUN_PACKAGES := $(BUILD_PACKAGES) libqt6svg6 fuse-emulator-utils
# The quick tests (`ctest -LE slow`): GoogleTest, a font for the windows
# drawn offscreen, the desktop entry's and the manual pages' validators,
# setfacl for the saves that keep a maze's access list, the file systems
# the file tests make (tests/support/filesystems.py): FAT and exFAT through
# FUSE, xfs and btrfs images (ext4 through fuse2fs where no loop device may
# be mounted), bindfs, fuse-overlayfs, and sshfs to an sshd of the test's own;
# fakeroot for a packager's `make install`; python3-xlib, with which the
# desktop test lists its tests as the build is configured.
QUICK_TEST_PACKAGES := libgtest-dev fonts-dejavu-core desktop-file-utils man-db acl python3 \
                       fuse3 fusefat dosfstools exfat-fuse exfatprogs xfsprogs btrfs-progs \
                       fuse2fs bindfs fuse-overlayfs sshfs openssh-server fakeroot python3-xlib
CHECK_PACKAGES := $(RUN_PACKAGES) $(QUICK_TEST_PACKAGES)
# tapewright.exe and morvapaint.exe, cross-compiled: Qt for MinGW-w64 is
# built from Debian's source of the installed qt6-base with its host tools
# (and python3 for its licence notes); icotool packs the programs' icons,
# and NSIS's makensis builds their installer.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix qt6-base-dev-tools python3 icoutils nsis
# CPack picks the programs whose dependencies dpkg-shlibdeps reads with `file`;
# dpkg-parsechangelog gives the packages' version and date.
PACKAGING_PACKAGES := file dpkg-dev
PACKAGE_PACKAGES := $(BUILD_PACKAGES) $(PACKAGING_PACKAGES) $(WINDOWS_PACKAGES)
# The slow tests: the sanitizer and fuzzer run-time must be of the installed
# clang's version; Wine for the Windows build; the editor on a real X
# server; tapes in a real emulator; the packages linted, validated,
# installed into a fresh Debian made by mmdebstrap and upgraded there from a
# repository made by apt-ftparchive; the source package built by sbuild too,
# in a user namespace of its own (newuidmap), offline but for its loopback
# (ip).
CLANG_RUNTIME_PACKAGE := $(shell tools/clang-runtime-package)
SANITIZE_PACKAGES := clang $(CLANG_RUNTIME_PACKAGE)
WINE_PACKAGES := wine wine64
# The window managers of Debian's desktops; weston, sway, XWayland and Qt's
# Wayland platform for the editor on Wayland desktops; a session bus, the accessibility bus and
# pyatspi for what a screen reader hears.
DESKTOP_TEST_PACKAGES := xvfb openbox xfwm4 metacity mutter icewm fluxbox xdotool x11-utils \
                         python3-xlib imagemagick qt6-gtk-platformtheme weston sway \
                         xwayland qt6-wayland dbus-daemon at-spi2-core python3-pyatspi
# KWin and its Breeze frames, without what they recommend: the whole of KDE
# Plasma, which no test needs.
DESKTOP_BARE_PACKAGES := kwin-x11 kwin-style-breeze
EMULATOR_PACKAGES := fuse-emulator-sdl opense-basic zmakebas pasmo xvfb python3-xlib
PACKAGE_TEST_PACKAGES := lintian appstream desktop-file-utils devscripts mmdebstrap zip apt-utils \
                         sbuild uidmap iproute2
TEST_PACKAGES := $(CHECK_PACKAGES) $(PACKAGE_PACKAGES) $(SANITIZE_PACKAGES) $(WINE_PACKAGES) \
                 $(DESKTOP_TEST_PACKAGES) $(EMULATOR_PACKAGES) $(PACKAGE_TEST_PACKAGES)
# Only for the benchmarks and the screenshot (`make bench`, `make flake-check`,
# `make screenshot`).
TOOL_PACKAGES := xvfb xdotool hyperfine time imagemagick openbox x11-utils python3-xlib pasmo bc \
                 python3 stress-ng

# The one version, the newest in the changelog (CMake checks that it is the
# project's).
VERSION = $(shell dpkg-parsechangelog -l docs/changelog -S Version)
ARCH = $(shell dpkg --print-architecture)

# The build folders of CMakePresets.json's presets: default (the programs
# and the tests), sanitize (the whole suite again under AddressSanitizer and
# UBSan, with the fuzzer) and windows (cross-compiled, tested under Wine).
# BUILD=FOLDER puts the default build elsewhere.
BUILD := build
SAN_BUILD := build/sanitize
WIN_BUILD := build/windows
# How long libFuzzer runs, under `make test` and `make fuzz` alike; the
# default is the sanitize preset's, and `make fuzz FUZZ_SECONDS=600` fuzzes
# longer.
FUZZ_SECONDS :=
JOBS := $(shell nproc 2>/dev/null || echo 2)
# Where `make install` puts the programs, and what it puts them under.
PREFIX := /usr/local
DESTDIR :=

.PHONY: all build programs sanitize-build windows-build run check test package install uninstall \
        fuzz bench bench-windows flake-check screenshot emulate clean

all: build

# A folder is configured from its preset once: `make run` and `make package`
# without the tests, which need tools of their own, and `make check` or
# `make test` add them to the same folder later. Each build after that is
# CMake's own, which configures again when a list file changed.
$(BUILD)/CMakeCache.txt:
	@tools/ensure-packages $(BUILD_PACKAGES)
	cmake --preset default -B $(BUILD) -DMORVA_BUILD_TESTS=OFF

$(BUILD)/tests/CTestTestfile.cmake:
	@tools/ensure-packages $(CHECK_PACKAGES)
	cmake --preset default -B $(BUILD) -DMORVA_BUILD_TESTS=ON

# The programs in $(BUILD), with the tests where the folder has them.
programs: $(BUILD)/CMakeCache.txt
	@tools/ensure-packages $(BUILD_PACKAGES)
	cmake --build $(BUILD) -j $(JOBS)

# The programs and the tests.
build: $(BUILD)/tests/CTestTestfile.cmake
	@tools/ensure-packages $(CHECK_PACKAGES)
	cmake --build $(BUILD) -j $(JOBS)

# The second package line matters only where apt knew no clang before the
# first installed one: now its run-time can be named. Configured each time,
# so the fuzzing time is the one asked for.
sanitize-build:
	@tools/ensure-packages --no-recommends $(DESKTOP_BARE_PACKAGES)
	@tools/ensure-packages $(TEST_PACKAGES)
	@tools/ensure-packages $$(tools/clang-runtime-package)
	cmake --preset sanitize $(if $(FUZZ_SECONDS),-DMORVA_FUZZ_SECONDS=$(FUZZ_SECONDS)) >/dev/null
	cmake --build --preset sanitize -j $(JOBS)

# Qt for MinGW-w64 comes from tools/qt-for-mingw, which builds it once into
# a cache; where apt offers no source of it, morvapaint.exe is left out (the
# script says why) and tapewright.exe is still built. The tests run under
# Wine and compare with the normal build's tapewright, or, before there is
# one, with a tapewright the cross build makes for itself; a folder
# configured with them keeps them.
WINDOWS_TESTS := OFF
windows-build:
	@tools/ensure-packages $(BUILD_PACKAGES) $(WINDOWS_PACKAGES)
	@qt=$$(tools/qt-for-mingw); status=$$?; \
	if [ $$status -eq 0 ]; then editor="-DMORVA_BUILD_EDITOR=ON -DCMAKE_PREFIX_PATH=$$qt"; \
	elif [ $$status -eq 3 ]; then editor=-DMORVA_BUILD_EDITOR=OFF; \
	else exit $$status; fi; \
	tests=$(if $(filter ON,$(WINDOWS_TESTS)),-DMORVA_BUILD_TESTS=ON,$$([ -f $(WIN_BUILD)/tests/CTestTestfile.cmake ] && echo -DMORVA_BUILD_TESTS=ON)); \
	linux=$$([ -x $(BUILD)/converter/tapewright ] && echo $(CURDIR)/$(BUILD)/converter/tapewright); \
	cmake --preset windows $$editor $$tests -DMORVA_LINUX_TAPEWRIGHT=$$linux >/dev/null
	cmake --build --preset windows -j $(JOBS)

# The examples are used in a scratch directory, never in the sources: the
# editor edits its own copy of the sample maze, kept between runs.
RUN_DIR := $(BUILD)/run

run:
	@tools/ensure-packages $(RUN_PACKAGES)
	@$(MAKE) --no-print-directory programs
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

# The tests labelled slow (fuzzing, Wine, the packages, the desktop and the
# emulator) are left to `make test`.
check: build
	ctest --preset quick --test-dir $(BUILD) -j $(JOBS)

test:
	@tools/ensure-packages --no-recommends $(DESKTOP_BARE_PACKAGES)
	@tools/ensure-packages $(TEST_PACKAGES)
	@$(MAKE) --no-print-directory build sanitize-build
	@$(MAKE) --no-print-directory windows-build WINDOWS_TESTS=ON
	ctest --preset all --test-dir $(BUILD) -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	ctest --preset windows -j $(JOBS)

# The Debian packages, the Windows zip and the Windows installer (where the
# editor could be built), all left in $(BUILD)/.
package:
	@tools/ensure-packages $(PACKAGE_PACKAGES)
	@$(MAKE) --no-print-directory programs windows-build
	cd $(BUILD) && cpack -G DEB
	cp $(WIN_BUILD)/morva-tools-$(VERSION)-win64.zip $(BUILD)/
	@for p in tapewright morvapaint morva-tools; do \
	  echo "built $(CURDIR)/$(BUILD)/$${p}_$(VERSION)_$$([ $$p = morva-tools ] && echo all || echo $(ARCH)).deb"; \
	done
	@echo "built $(CURDIR)/$(BUILD)/morva-tools-$(VERSION)-win64.zip"
	@if [ -f $(WIN_BUILD)/morva-tools-$(VERSION)-win64.exe ]; then \
	  cp $(WIN_BUILD)/morva-tools-$(VERSION)-win64.exe $(BUILD)/; \
	  echo "built $(CURDIR)/$(BUILD)/morva-tools-$(VERSION)-win64.exe"; \
	fi

# `make install PREFIX=~/.local`, `make install DESTDIR=/tmp/stage`; the
# same two choices for `make uninstall`, which removes what `make install`
# put there. As root (sudo, fakeroot) they install what was built and build
# nothing, so no file of a user's build becomes root's and no package is
# installed behind a packager's back.
install:
	@[ "$$(id -u)" -eq 0 ] || $(MAKE) --no-print-directory programs
	tools/install $(BUILD) "$(DESTDIR)" "$(PREFIX)"

uninstall:
	tools/uninstall $(BUILD) "$(DESTDIR)" "$(PREFIX)"

fuzz: sanitize-build
	ctest --preset sanitize --verbose -R '^fuzz_conversion$$'

bench: programs
	@tools/ensure-packages $(TOOL_PACKAGES)
	bench/startup.sh $(BUILD)
	bench/startup_desktops.py $(BUILD)
	bench/startup_painted.py $(BUILD)/editor/morvapaint
	bench/convert.sh $(BUILD)
	bench/cxx_library_link.sh $(BUILD)
	bench/hostile_sizes.sh $(BUILD)
	bench/check_loop.sh $(JOBS)
	bench/emulator_cases.sh $(BUILD)
	bench/input_latency.py $(BUILD)
	bench/grid_repaint.sh $(BUILD)

# The Windows build's: the zip's and the installer's sizes, the installer's
# install and uninstall and morvapaint.exe's start-up under Wine, then the Qt
# build cold and from its cache (minutes).
bench-windows: windows-build
	@tools/ensure-packages $(TOOL_PACKAGES) unzip
	bench/windows.sh $(WIN_BUILD)
	bench/qt_build.sh

# The slow tests, each alone 20 times and then all at once, beside two CPU
# workers to a core (hours). FLAKE_CHECK chooses others: see the script, e.g.
# `make flake-check FLAKE_CHECK="-R ^desktop_focus -n 40"`.
FLAKE_CHECK :=
flake-check: build
	@tools/ensure-packages --no-recommends $(DESKTOP_BARE_PACKAGES)
	@tools/ensure-packages $(TEST_PACKAGES) $(TOOL_PACKAGES)
	bench/flake_check.sh $(FLAKE_CHECK) $(BUILD)

screenshot: programs
	@tools/ensure-packages $(TOOL_PACKAGES) thunar tumbler dbus-daemon
	tools/screenshot.sh $(BUILD)
	tools/file_manager_screenshot.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# The example tape behind a BASIC loader, in Fuse with the free ROM. The ROM
# takes keywords letter by letter; in Fuse, Ctrl is Symbol Shift. Without an
# X display Fuse's SDL would fall back to drawing in the terminal.
EMULATE_ROM := /usr/share/spectrum-roms/opense.rom

emulate:
	@[ -n "$${DISPLAY:-}" ] || \
	  { echo "no display: make emulate opens Fuse in a window; run it on a desktop" >&2; exit 1; }
	@tools/ensure-packages $(RUN_PACKAGES) $(EMULATOR_PACKAGES)
	@$(MAKE) --no-print-directory programs
	@mkdir -p $(RUN_DIR)
	@cd $(RUN_DIR) && ../converter/tapewright ../../examples/hello.txt
	@printf '10 CLEAR 32767: LOAD "" CODE: RANDOMIZE USR 32768\n' > $(RUN_DIR)/loader.bas
	@zmakebas -a 10 -n loader -o $(RUN_DIR)/loader.tap $(RUN_DIR)/loader.bas
	@cat $(RUN_DIR)/loader.tap $(RUN_DIR)/hello.TAP > $(RUN_DIR)/hello-with-loader.tap
	@echo "in the emulator type L O A D, Ctrl+P twice (the quotes), then Enter"
	fuse-sdl --machine 48 --rom-48 $(EMULATE_ROM) --no-traps --no-accelerate-loader \
	  --no-auto-load --tape $(RUN_DIR)/hello-with-loader.tap
