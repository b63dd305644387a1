# Set-up and everyday commands. `make run` and `make test` install whatever
# Debian packages are missing before they build.
PACKAGES := g++ make cmake ninja-build pkg-config bison flex libxml2-dev \
            libgtest-dev libgmock-dev libbenchmark-dev python3
RELEASE_DIR := build/release
TEST_DIR := build/asan
JOBS ?= $(shell nproc)

.PHONY: deps release run test release-check bench clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo=sudo; fi; \
	  $$sudo apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q --no-install-recommends $$missing; \
	fi

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: release
	@scripts/demo.sh $(RELEASE_DIR)/src/server/zeltra-server examples/demo-session.txt

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELTRA_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# Warnings differ with optimisation: the optimised build of everything,
# tests and benchmarks included, must compile too.
release-check: deps
	cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=ON -DZELTRA_BENCH=ON
	cmake --build build/release-check -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=OFF -DZELTRA_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
