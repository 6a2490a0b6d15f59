# The two commands of the README: `make test` and `make demo`. Each installs what is missing first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test demo demo-world demo-world-stop bench clean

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

bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) out
