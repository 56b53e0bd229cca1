# zipsetup: the two commands that do everything on a fresh Debian 12 machine.
#   make demo   build all, pack the bundled demo, install it under Wine
#   make test   all tests: native (sanitizers), Wine (win64), product checks (win32)
# Also: make build, make dist, make bench, make bench-product, make fuzz, make test-product,
# make test-large, make clean.

SHELL := /bin/bash
JOBS ?= 2
BUILD := build
NATIVE := $(BUILD)/native
WIN64 := $(BUILD)/win64
WIN32 := $(BUILD)/win32
RELEASE := $(BUILD)/native-release

# Root does the set-up itself; anyone else is told the exact command.
BOOTSTRAP_STAMP := $(BUILD)/.bootstrap-done

.PHONY: all bootstrap build dist demo test test-native test-large test-wine test-win32 test-product bench bench-product fuzz clean

all: build

$(BOOTSTRAP_STAMP): scripts/bootstrap.sh scripts/build-deps.sh $(shell find scripts/deps -type f)
	@mkdir -p $(BUILD)
	@if [ "$$(id -u)" != 0 ]; then \
	  echo "Set-up installs Debian packages and needs root. Run:" >&2; \
	  echo "  sudo bash scripts/bootstrap.sh && touch $(BOOTSTRAP_STAMP)" >&2; \
	  echo "then run make again." >&2; exit 1; fi
	bash scripts/bootstrap.sh > $(BUILD)/bootstrap.log
	@touch $@

bootstrap: $(BOOTSTRAP_STAMP)

define configure
	@if [ ! -f $(1)/CMakeCache.txt ]; then cmake -S . -B $(1) $(2) > $(1).configure.log || { cat $(1).configure.log; exit 1; }; fi
endef

build: $(BOOTSTRAP_STAMP)
	$(call configure,$(NATIVE),-DCMAKE_BUILD_TYPE=Debug -DZIPSETUP_SANITIZE=ON)
	$(call configure,$(WIN64),-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake)
	$(call configure,$(WIN32),-DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake)
	cmake --build $(NATIVE) -j$(JOBS)
	cmake --build $(WIN64) -j$(JOBS)
	cmake --build $(WIN32) -j$(JOBS)

# The release bundles in build/dist: the Linux packer and simulator (release
# build) or the i686 packer, each beside both stubs, with the READMEs; then
# the Linux bundle builds, inspects and installs from its own folder.
dist: build
	$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(RELEASE) -j$(JOBS) --target zipsetup-pack zipsetup-sim
	python3 scripts/make-dist.py --build $(BUILD) --out $(BUILD)/dist
	python3 tests/dist/check_dist.py $(BUILD)/dist

demo: build
	python3 demo/run_demo.py --build $(BUILD)

test: build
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
	$(call configure,$(RELEASE),-DCMAKE_BUILD_TYPE=Release)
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
