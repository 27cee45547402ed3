# Build and run targets; see README.md.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
# Readable on a dark terminal: list white, figures cyan, clock and title yellow,
# coordinates and rules green, headings magenta (see README.md).
COLOURS ?= 75640006304

.PHONY: all play test test-sanitize packages clean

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

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
