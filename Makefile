# Build and run targets; see README.md.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# Readable on a dark terminal: list white, figures cyan, clock and title yellow,
# coordinates and rules green, headings magenta (see README.md).
COLOURS ?= 75640006304

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

# make install [PREFIX=...] [DESTDIR=...]
PREFIX ?= /usr/local
DESTDIR ?=
DEB_BUILD ?= build-deb

.PHONY: all play test test-real-terminals test-sanitize fuzz packages clean install test-install deb test-deb

all: packages
	cmake -S . -B $(BUILD) -DRUPA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

packages:
	@sh scripts/ensure-packages.sh

# RUPA_LANG=en plays the English set of the same puzzles, on the English screen.
PLAY_FOLDER = $(if $(filter en,$(RUPA_LANG)),puzzles/en,puzzles)
play: all
	cd $(PLAY_FOLDER) && $(abspath $(BUILD))/rupa $(COLOURS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Only rupa in real terminals under Xvfb (screenshots in $(BUILD)/real-terminal).
test-real-terminals: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L real-terminal

test-sanitize: packages
	cmake -S . -B $(SANITIZE_BUILD) -DRUPA_WERROR=ON -DRUPA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS on its seed corpus (libFuzzer, ASan and UBSan).
fuzz: packages
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DRUPA_FUZZ=ON -DRUPA_TESTS=OFF -DRUPA_SANITIZE=ON \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Installs into a temporary DESTDIR and runs what was installed with the build tree moved away.
test-install: all
	sh scripts/test-install.sh $(BUILD)

# The Debian package (CPack's DEB generator, dependencies by dpkg-shlibdeps), built with
# Debian's hardening flags in a tree of its own: $(DEB_BUILD)/rupa_VERSION_ARCH.deb.
deb: packages
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DRUPA_TESTS=OFF -DRUPA_DEBIAN=ON \
	    -DCMAKE_INSTALL_BINDIR=games
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

# Installs the package, runs it, checks it with lintian and removes it (as root).
test-deb: deb
	sh scripts/test-deb.sh $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)

# The browser build (build-web/: index.html, the page script, rupa.js and rupa.wasm with the
# bundled puzzles inside). Debian's emscripten; its tools want Debian's node modules.
WEB_BUILD ?= build-web
EMSCRIPTEN_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: web web-packages test-web bench-web

web-packages:
	@sh scripts/ensure-web-packages.sh

web: all web-packages
	cmake --build $(BUILD) --target make_glyph_table -j $(JOBS)
	mkdir -p $(WEB_BUILD)
	$(BUILD)/make_glyph_table $(WEB_BUILD)/glyph_table_data.cpp.new
	cmp -s $(WEB_BUILD)/glyph_table_data.cpp.new $(WEB_BUILD)/glyph_table_data.cpp || \
	    mv $(WEB_BUILD)/glyph_table_data.cpp.new $(WEB_BUILD)/glyph_table_data.cpp
	rm -f $(WEB_BUILD)/glyph_table_data.cpp.new
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DRUPA_WERROR=ON \
	    -DRUPA_GLYPH_TABLE_SOURCE=$(CURDIR)/$(WEB_BUILD)/glyph_table_data.cpp
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The page in Debian's chromium, headless, against rupa-headless's pictures.
test-web: web
	sh scripts/ensure-web-packages.sh --node-modules
	cd tests/web && node --test --test-reporter=spec web.test.mjs

bench-web: web
	sh scripts/ensure-web-packages.sh --node-modules
	node bench/web_bench.mjs $(WEB_BUILD)
