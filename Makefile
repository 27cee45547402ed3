# Build and run targets; see README.md.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# Readable on a dark terminal: list white, figures cyan, clock and title yellow,
# coordinates and rules green, headings magenta (see README.md).
COLOURS ?= 75640006304

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all play test test-sanitize fuzz packages clean

all: packages
	cmake -S . -B $(BUILD) -DRUPA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

packages:
	@sh scripts/ensure-packages.sh

play: all
	cd puzzles && ../$(BUILD)/rupa $(COLOURS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
