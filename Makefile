# zipsetup: the two commands that do everything on a fresh Debian 12 machine.
#   make demo   the demo's set-up (Debian packages, cached libraries) and only
#               the programs it runs, then pack the bundled demo and install it
#               under Wine (the Wine template prefix is made while compiling)
#   make test   the whole set-up and all three builds, then every test: native
#               (sanitizers), product checks (win32), Wine (win64), the release
#               bundles and the i686 product in an emulated machine, whose
#               image (when not cached) is made in the background meanwhile
# Also: make build, make dist, make bench, make bench-product, make fuzz, make test-product,
# make test-large, make clean.

SHELL := /bin/bash
JOBS ?= 2
BUILD := build
NATIVE := $(BUILD)/native
WIN64 := $(BUILD)/win64
WIN32 := $(BUILD)/win32
RELEASE := $(BUILD)/native-release

# Root does the set-up itself; anyone else is told the exact command.  Two
# levels: the demo's (its packages and libraries only) and the whole one
# (everything the tests and benchmarks use as well), which covers the first.
BOOTSTRAP_STAMP := $(BUILD)/.bootstrap-done
DEMO_STAMP := $(BUILD)/.bootstrap-demo
BOOTSTRAP_SOURCES := scripts/bootstrap.sh scripts/build-deps.sh $(shell find scripts/deps -type f) \
  tests/tools/pack/publish/validator/package-lock.json

.PHONY: all bootstrap build dist demo demo-programs test test-native test-large test-wine test-win32 test-product bench bench-product fuzz clean

all: build

define need_root
	@mkdir -p $(BUILD)
	@if [ "$$(id -u)" != 0 ]; then \
	  echo "Set-up installs Debian packages and needs root. Run:" >&2; \
	  echo "  sudo bash scripts/bootstrap.sh $(1) && touch $(2)" >&2; \
	  echo "then run make again." >&2; exit 1; fi
endef

$(BOOTSTRAP_STAMP): $(BOOTSTRAP_SOURCES)
	$(call need_root,,$(BOOTSTRAP_STAMP))
	bash scripts/bootstrap.sh > $(BUILD)/bootstrap.log
	@touch $@ $(DEMO_STAMP)

# The demo's level; the whole set-up stamps it too.
$(DEMO_STAMP): $(BOOTSTRAP_SOURCES)
	$(call need_root,--demo,$(DEMO_STAMP))
	bash scripts/bootstrap.sh --demo > $(BUILD)/bootstrap.log
	@touch $@

bootstrap: $(BOOTSTRAP_STAMP)

define configure
	@if [ ! -f $(1)/CMakeCache.txt ]; then cmake -S . -B $(1) $(2) > $(1).configure.log || { cat $(1).configure.log; exit 1; }; fi
endef
# The same configuration wherever a build folder is first made.
configure_native = $(call configure,$(NATIVE),-DCMAKE_BUILD_TYPE=Debug -DZIPSETUP_SANITIZE=ON)
configure_win64 = $(call configure,$(WIN64),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake)
configure_win32 = $(call configure,$(WIN32),-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake)
# The release build holds the programs alone (no tests, no GoogleTest).
configure_release = $(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release -DZIPSETUP_TESTS=OFF)

build: $(BOOTSTRAP_STAMP)
	$(configure_native)
	$(configure_win64)
	$(configure_win32)
	cmake --build $(NATIVE) -j$(JOBS)
	cmake --build $(WIN64) -j$(JOBS)
	cmake --build $(WIN32) -j$(JOBS)

# The release bundles in build/dist: the Linux packer and simulator (release
# build) or the i686 packer, each beside both stubs, with the READMEs; then
# the Linux bundle builds, inspects and installs from its own folder.
dist: build
	$(configure_release)
	cmake --build $(RELEASE) -j$(JOBS) --target zipsetup-pack zipsetup-sim
	python3 scripts/make-dist.py --build $(BUILD) --out $(BUILD)/dist
	JOBS=$(JOBS) python3 tests/dist/check_dist.py $(BUILD)/dist

# The demo needs the release packer, the x86_64 stub, uninstaller program,
# driver and demo software (run under Wine) and the i686 stub, uninstaller
# program and demo software (the product installer it writes): only those
# are built, not the tests nor the sanitizer build.  The Wine template prefix
# (cached; about a minute when new) is made meanwhile.
demo: $(DEMO_STAMP)
	@python3 demo/run_demo.py --wine-template > $(BUILD)/wine-template.log 2>&1 & template=$$!; \
	$(MAKE) --no-print-directory demo-programs; built=$$?; \
	wait $$template || { cat $(BUILD)/wine-template.log >&2; exit 1; }; exit $$built
	python3 demo/run_demo.py --build $(BUILD) --pack $(RELEASE)/tools/pack/zipsetup-pack

demo-programs: $(DEMO_STAMP)
	$(configure_release)
	$(configure_win64)
	$(configure_win32)
	cmake --build $(RELEASE) -j$(JOBS) --target zipsetup-pack
	cmake --build $(WIN64) -j$(JOBS) --target zipsetup-stub zipsetup-uninstaller zipsetup-driver demo-app
	cmake --build $(WIN32) -j$(JOBS) --target zipsetup-stub zipsetup-uninstaller demo-app

# run-tests.sh starts the emulated machine's image first (in the background,
# when not cached), then runs make build and the suites.
test: $(BOOTSTRAP_STAMP)
	scripts/run-tests.sh $(BUILD)

test-native: build
	cd $(NATIVE) && ctest --output-on-failure -j$(JOBS)

# Software above 4 GiB packed and installed (label "large": about 90 s and
# 9 GB of disk for a moment); make test leaves it out.
test-large: build
	cd $(NATIVE) && ctest --output-on-failure -L large

test-wine: build
	cd $(WIN64) && ctest --output-on-failure

test-win32: build
	cd $(WIN32) && ctest --output-on-failure

test-product: build
	bash tests/product/run.sh $(BUILD)

bench: $(BOOTSTRAP_STAMP)
	$(configure_release)
	cmake --build $(RELEASE) -j$(JOBS) --target zipsetup-pack zipsetup-sim
	bash bench/run.sh $(BUILD)

# The largest installer the i686 product starts, in the emulated machine
# (about an hour of machine time; BUILD/bench/product.md).
bench-product: build
	bash tests/product/bench.sh $(BUILD)

fuzz: $(BOOTSTRAP_STAMP)
	bash fuzz/run.sh $(BUILD) $${FUZZ_SECONDS:-600}

clean:
	rm -rf $(BUILD)
