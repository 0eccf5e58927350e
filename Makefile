# Top-level commands. Each installs what is missing, configures and builds.
#   make          build the deliverables into build/ (no test framework needed)
#   make test     build and run every test (C++ and Octave)
#   make demo     run the reconstruction demo in Octave
#   make bench    run the benchmarks (not part of the tests)
#   make docs     remake docs/models.md, docs/algorithms.md and their pictures
#   make asan     the C++ tests under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   make tsan     the threaded C++ tests under ThreadSanitizer (build-tsan/)
#   make fuzz     each fuzz harness for FUZZ_SECONDS seconds (build-fuzz/)
#   make install  install under PREFIX (default /usr/local), staged under DESTDIR if set
#   make package  write the Octave package build/irplug-<version>.tar.gz
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all setup configure test demo bench docs clean asan tsan fuzz sanitize-setup install package

all: configure
	cmake --build $(BUILD) -j $(JOBS)

setup:
	@bash scripts/setup.sh

configure: setup
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

# The tests need GoogleTest: install it when missing and configure again, so
# that a build folder made without it registers the C++ tests.
test: configure
	@bash scripts/setup.sh libgtest-dev octave-parallel
	@grep -q '^IRPLUG_GTEST:INTERNAL=ON' $(BUILD)/CMakeCache.txt || cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target all tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash scripts/setup.sh gnuplot-nox fonts-freefont-otf
	octave-cli --norc --no-history -q demo/run_demo.m

bench: all
	bash bench/run_all.sh

docs: all
	MEX_DIR=$(abspath $(BUILD))/mex octave-cli --norc --no-history -q docs/make_docs.m

# Sanitizer and fuzz builds: clang, each in its own folder, without the
# interpreter's plug-ins. A finding stops the test that made it. The asan
# run leaves out regdiff_from_c: an instrumented library cannot be linked
# by a C compiler without the sanitizers' C++ runtime, which that test
# exists to rule out for the release library.
SAN_CMAKE = CC=clang-14 CXX=clang++-14 cmake -S . -DCMAKE_BUILD_TYPE=Release -DWITH_OCTAVE=OFF
# The tests whose code runs on several threads (only these are built there).
TSAN_TESTS ?= test_vx_thread1 test_io_mem test_proj test_dsc test_pixdrive test_sysmatop test_sysmatop_legacy \
              test_gensys_once test_gensys_fan test_gensys_fan_once test_gensys_ring test_gensys_depth_once \
              test_lagadd1 test_fuzz_wtf test_fuzz_geom test_nufft_table
FUZZ_SECONDS ?= 60
space := $(subst ,, )

sanitize-setup: setup
	@bash scripts/setup.sh clang-14 libclang-rt-14-dev libgtest-dev

asan: sanitize-setup
	@test -f build-asan/CMakeCache.txt || $(SAN_CMAKE) -B build-asan -DSANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS) --target all tests
	cd build-asan && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest -L cpp -E '^regdiff_from_c$$' --output-on-failure -j $(JOBS)

tsan: sanitize-setup
	@test -f build-tsan/CMakeCache.txt || $(SAN_CMAKE) -B build-tsan -DSANITIZE=thread
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest -R '^($(subst $(space),|,$(strip $(TSAN_TESTS))))$$' --output-on-failure -j $(JOBS)

fuzz: sanitize-setup
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash scripts/fuzz.sh build-fuzz

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: configure
	cmake --build $(BUILD) --target octave_package

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
