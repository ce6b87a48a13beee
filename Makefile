# The two set-up commands of the README: `make play` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVOLTEKA_WERROR=ON -DVOLTEKA_LINE_TABLES_ONLY=ON
endif
PLAY_ARGS ?=

.PHONY: help play server fleet install test test-release test-sanitize bench fuzz deps build-release build-debug build-sanitize clean
.DEFAULT_GOAL := help

help:
	@echo "make play           build the game (Release) and play it: a window with a display,"
	@echo "                    otherwise one offline match by itself (PLAY_ARGS=\"...\" for options)"
	@echo "make test           build Debug with AddressSanitizer + UndefinedBehaviorSanitizer"
	@echo "                    (build/sanitize) and run the whole test suite under them"
	@echo "make test-release   the suite in the Release build"
	@echo "make test-sanitize  the same as make test"
	@echo "make server         build the room server, ./build/release/server/volteka-server"
	@echo "make fleet          redis-server and FLEET_SERVERS (default 3) room servers sharing its"
	@echo "                    room directory, on loopback from port 5055 (Ctrl-C stops them)"
	@echo "make install        build the game and register it for volteka:// invite links"
	@echo "                    (PREFIX=~/.local: PREFIX/share/applications/volteka.desktop)"
	@echo "make bench          the benchmarks of the hot paths"
	@echo "make fuzz           every fuzz target for FUZZ_SECONDS (default 10) each"
	@echo "make build-release | build-debug | build-sanitize   build everything of one kind"
	@echo "make clean          remove build/"

deps:
	@./scripts/install-deps.sh

# $(call build,folder,CMake build type[,targets])
define build
	cmake -S . -B build/$(1) -G Ninja -DCMAKE_BUILD_TYPE=$(2) $(CMAKE_FLAGS)
	cmake --build build/$(1) -j $(JOBS) $(if $(3),--target $(3))
endef

build-release: deps
	$(call build,release,Release)

build-debug: deps
	$(call build,debug,Debug)

build-sanitize: deps
	$(call build,sanitize,Sanitize)

# With a display the game opens its window; without one it plays one offline match by itself.
PLAY_HEADLESS = $(if $(DISPLAY)$(WAYLAND_DISPLAY),,--headless --bot)

# Only what the game needs: no test suites or benchmarks.
play: deps
	$(call build,release,Release,volteka)
	./build/release/apps/volteka/volteka $(PLAY_HEADLESS) $(PLAY_ARGS)

server: deps
	$(call build,release,Release,volteka-server)

FLEET_SERVERS ?= 3
fleet: server
	./scripts/fleet.sh $(FLEET_SERVERS)

# The desktop entry runs the game where it was built (its assets stay in this folder) and opens
# the volteka:// links of invite pages with it.
PREFIX ?= $(HOME)/.local
XDG_MIME ?= xdg-mime
install: deps
	$(call build,release,Release,volteka)
	mkdir -p "$(PREFIX)/share/applications"
	sed 's|@VOLTEKA_BINARY@|$(CURDIR)/build/release/apps/volteka/volteka|' apps/volteka/volteka.desktop.in \
		> "$(PREFIX)/share/applications/volteka.desktop"
	@echo "installed $(PREFIX)/share/applications/volteka.desktop"
	@if command -v update-desktop-database > /dev/null; then \
		update-desktop-database "$(PREFIX)/share/applications" || true; fi
	@if command -v $(XDG_MIME) > /dev/null; then \
		$(XDG_MIME) default volteka.desktop x-scheme-handler/volteka && \
		echo "volteka:// links open the game"; \
	else echo "no xdg-mime here: make volteka.desktop the handler of x-scheme-handler/volteka by hand"; fi

# The suite runs once, in the debug build under ASan + UBSan (assertions on, -O1): a plain Debug
# build would run the same tests again without the sanitizers' checks.
test: build-sanitize
	ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build/sanitize --output-on-failure -j $(JOBS)

test-release: build-release
	ctest --test-dir build/release --output-on-failure -j $(JOBS)

test-sanitize: test

bench: build-release
	./build/release/bench/volteka-bench

# Builds every libFuzzer target with clang and runs each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 10
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DVOLTEKA_BUILD_TESTS=OFF -DVOLTEKA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	targets="$$(ninja -C build/fuzz -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): phony$$/\1/p' | grep -v '^cmake_' | sort -u)"; \
	cmake --build build/fuzz -j $(JOBS) --target $$targets && \
	for t in $$targets; do \
		echo "fuzz: $$t"; mkdir -p build/fuzz/corpus/$$t; \
		./build/fuzz/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 build/fuzz/corpus/$$t 2>&1 | tail -2 || exit 1; \
	done

clean:
	rm -rf build
