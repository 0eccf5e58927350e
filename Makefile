# Top-level commands. Each installs what is missing, configures and builds.
#   make        build every deliverable into build/
#   make test   build and run every test (C++ and Octave)
#   make demo   run the reconstruction demo in Octave
#   make bench  run the benchmarks (not part of the tests)
#   make docs   remake docs/models.md and its pictures
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup configure test demo bench docs clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

setup:
	@bash scripts/setup.sh

configure: setup
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	@bash scripts/setup.sh gnuplot-nox fonts-freefont-otf
	octave-cli --norc --no-history -q demo/run_demo.m

bench: all
	bash bench/run_all.sh

docs: all
	MEX_DIR=$(abspath $(BUILD))/mex octave-cli --norc --no-history -q docs/make_docs.m

clean:
	rm -rf $(BUILD)
