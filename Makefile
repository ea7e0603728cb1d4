# Dantrel: build, test and demo on Linux with mingw-w64 and Wine.
#   make build   both trees: build/win32 (the program, stand-in sensor, tools, tests) and build/native
#   make test    native unit tests and fuzz runs, the same in a sanitizer build
#                (build/asan), the same under Wine, and the end-to-end tests
#   make demo    the program under Wine with the stand-in sensor playing the demo recording
#   make demo-card  the same with the card double as the FlashAir card
#   make package dist/Dantrel-<version>-win32.zip for Windows users
#   make bench   benchmarks that print figures (about 23 minutes)
#   make soak    endurance and fault runs, longer fuzz runs (about 29 minutes;
#                FUZZ_COUNT=N sets the cases of each fuzz run)

NATIVE := build/native
WIN32 := build/win32
ASAN := build/asan
JOBS ?= $(shell nproc)

.PHONY: setup configure build asan test demo demo-card package bench soak clean

setup:
	@sh scripts/setup.sh

$(NATIVE)/build.ninja:
	cmake -S . -B $(NATIVE) -G Ninja -DCMAKE_BUILD_TYPE=Release

$(WIN32)/build.ninja:
	cmake -S . -B $(WIN32) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake

# The sanitizer tree: the native core, tests, tools and fuzz programs only,
# at -Og with line tables (-Og compiles the sanitized tests fastest), so that
# it builds and runs in under a minute on two cores.
$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=None "-DCMAKE_C_FLAGS=-Og -g1" "-DCMAKE_CXX_FLAGS=-Og -g1" -DDANTREL_SANITIZE=ON

configure: setup $(NATIVE)/build.ninja $(WIN32)/build.ninja

build: configure
	cmake --build $(NATIVE)
	cmake --build $(WIN32)

asan: setup $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

test: build asan
	scripts/make-prefix
	cd $(NATIVE) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)
	cd $(WIN32) && ../../scripts/with-xvfb ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/make-prefix
	python3 tools/demo/demo.py

demo-card: build
	scripts/make-prefix
	python3 tools/demo/demo.py --card

package: build
	scripts/package.sh

bench: build
	scripts/make-prefix
	sh bench/run_all.sh

soak: build asan
	scripts/make-prefix
	python3 tools/soak/soak.py $(if $(FUZZ_COUNT),--fuzz-count $(FUZZ_COUNT))

clean:
	rm -rf build dist
