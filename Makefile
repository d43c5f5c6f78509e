# kvrend: build, test and run the plug-in and its reference core.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
FUZZ_SECONDS ?= 60
GENERATOR  ?= Ninja
# As many build and test jobs as the machine has processors (on a shared machine: JOBS=4).
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SOURCES     = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

.PHONY: all deps configure build install deb test test-plain test-asan test-tsan fuzz format \
  format-check run bench clean windows windows-deps test-windows test-windows-if-installed

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=...]: the program, its libraries and PPDs under PREFIX;
# the filter link goes into CUPS's filter folder (/usr/lib/cups/filter).
PREFIX ?= /usr/local
install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in $(BUILD)/kvrend_VERSION_ARCH.deb.
deb: build
	@packaging/make-deb.sh $(BUILD)

# Every test, then the same tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the Windows build under Wine when the cross compiler and Wine are installed.
test: format-check test-plain test-asan test-windows-if-installed

test-plain: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DKVREND_SANITIZE=ON -DKVREND_BENCH=OFF > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The tests of shared state again, under ThreadSanitizer (a small separate program).
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	  -DKVREND_TSAN=ON -DKVREND_BENCH=OFF > /dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target kvrend_tsan_tests
	@TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

# Every fuzz target in fuzz/, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# with the whole plug-in instrumented, then run one after another for FUZZ_SECONDS each.
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVREND_SANITIZE=ON -DKVREND_FUZZ=ON -DKVREND_BENCH=OFF > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@scripts/run-fuzz.sh $(FUZZ_BUILD)/bin $(FUZZ_SECONDS)

# The Windows build: kvrend01.dll, kvplatform.dll, kvrend.exe and the test program as PE files,
# cross-compiled with MinGW-w64 against libraries built from Debian's sources.
windows-deps:
	@scripts/install-deps.sh --windows
	@JOBS=$(JOBS) scripts/build-windows-deps.sh $(WINDOWS_BUILD)

windows: windows-deps
	@cmake -S . -B $(WINDOWS_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DKVREND_WINDOWS_DEPS=$(abspath $(WINDOWS_BUILD))/deps/prefix > /dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build under Wine: the DLL's exports and imports, the same bytes as the Linux build
# for every example job and private record, and the Windows test program.
test-windows: windows build
	@scripts/test-windows.sh $(WINDOWS_BUILD) $(BUILD)

test-windows-if-installed:
	@if command -v x86_64-w64-mingw32-g++-posix > /dev/null && \
	  { command -v wine64 > /dev/null || [ -x /usr/lib/wine/wine64 ]; }; then \
	  $(MAKE) --no-print-directory test-windows; \
	else \
	  echo "make test: no Windows build (scripts/install-deps.sh --windows installs what it needs)"; \
	fi

format:
	@clang-format -i $(SOURCES)

format-check: deps
	@clang-format --dry-run --Werror $(SOURCES)

# The default job on the default queue: the spooled stream in out/job.prn and a one-line summary.
# Only the command and its libraries are built for it, not the tests and benchmarks.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kvrend kvrend01
	@mkdir -p out
	@$(BUILD)/bin/kvrend print -o out/job.prn

bench: build
	@$(BUILD)/bin/kvrend_bench
	@bench/document_bench.py $(BUILD)
	@bench/watermark_bench.py $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) out
