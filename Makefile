# The commands of the README: `make test`, `make demo` and `make package`. Each installs what is
# missing first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test demo demo-world demo-world-stop bench package clean win32 test-win32

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The demo builds only what it runs, so a fresh machine gets there quickly.
DEMO_TARGETS = vantro vantro-browser vantro-devserver vantro-regsvr

demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash scripts/demo.sh $(BUILD)

# The demo's world left running, for trying Vantro by hand; it prints what to open.
demo-world: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS) vantro-settings vantro-reg
	@bash scripts/demo-world.sh $(BUILD) start

demo-world-stop:
	@bash scripts/demo-world.sh $(BUILD) stop

# The Debian package, build/vantro_VERSION_ARCH.deb, from only what it holds.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target vantro_package_contents
	cd $(BUILD) && cpack --config CPackConfig.cmake

bench: build
	@bash scripts/bench.sh $(BUILD)

# The Windows build (mingw-w64), and its tests under wine64.
WIN32_BUILD ?= build-win32

$(WIN32_BUILD)/build.ninja:
	cmake -S . -B $(WIN32_BUILD) -G Ninja $(CMAKE_FLAGS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake

win32: deps $(WIN32_BUILD)/build.ninja
	cmake --build $(WIN32_BUILD) -j $(JOBS)

test-win32: win32
	@JOBS=$(JOBS) bash scripts/win32-test.sh $(WIN32_BUILD)

clean:
	rm -rf $(BUILD) $(WIN32_BUILD) out
