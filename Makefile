# Entry points. Every target installs what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
# A compiler cache, when the machine has one, makes rebuilds in several work trees cheap.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps build run test test-asan release check-windows bench fuzz format format-check clean install shots

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found. Run the window under Xvfb with:"; \
	  echo "  xvfb-run -a -s '-screen 0 1280x900x24' $(BUILD)/bin/tolvane"; \
	  exit 1; \
	fi
	$(BUILD)/bin/tolvane

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_SANITIZE=ON $(LAUNCHER)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Every target in Release, the tools outside the default build too, so that an
# optimised build cannot break unnoticed (CI runs it; the tests run in Debug).
release: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target optional-tools

# Every source file under src/ compiled for Windows (MinGW-w64, syntax only).
check-windows:
	bash scripts/check-windows

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(LAUNCHER)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target tolvane tolvane-cli catalogue templates bench-tools
	@if [ -x bench/run ]; then bash bench/run $(BENCH_BUILD); else echo "no benchmarks yet"; fi

# Fuzzes each reader for FUZZ_SECONDS (a clang build of its own, outside `make test`);
# inputs that crash are kept under fuzz/crashes/.
fuzz: deps
	CC=clang CXX=clang++ cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DTOLVANE_FUZZ=ON $(LAUNCHER)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

format:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

format-check:
	find src tests bench tools fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) build-windows-check

# Retakes the README's screenshots from the real window, under Xvfb.
shots: build
	cmake --build $(BUILD) --target guide-shots
	xvfb-run -a -s '-screen 0 1280x900x24' $(BUILD)/tools/guide-shots docs
