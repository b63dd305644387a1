# Set-up and everyday commands. `make run` and `make test` install whatever
# Debian packages are missing before they build.
PACKAGES := g++ make cmake ninja-build pkg-config bison flex libxml2-dev \
            libgtest-dev libgmock-dev libbenchmark-dev python3 \
            libcli11-dev nlohmann-json3-dev
RELEASE_DIR := build/release
TEST_DIR := build/asan
JOBS ?= $(shell nproc)

.PHONY: deps release run test release-check bench bench-verify corpus fuzz soak clean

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
	@echo; echo "zeltra-verify --trace some examples/fischer-queries.xml (the queries the model carries):"
	@$(RELEASE_DIR)/src/cli/zeltra-verify --trace some examples/fischer-queries.xml; \
	  echo "zeltra-verify exited with status $$? (0: every query holds, 1: one does not, 2: an error, 3: unknown)"

test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELTRA_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

# Warnings differ with optimisation: the optimised build of everything,
# tests and benchmarks included, must compile too.
release-check: deps
	cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=ON -DZELTRA_BENCH=ON
	cmake --build build/release-check -j $(JOBS)

# Verdicts on the random networks of ../shared/corpus: E<> queries against
# an independent checker, deadlock, liveness and leads-to queries against the
# exact searches, in both search orders; too long for `make test`.
corpus: deps
	cmake -S . -B build/release-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=ON
	cmake --build build/release-check -j $(JOBS) --target test_corpus
	build/release-check/tests/corpus/test_corpus

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=OFF -DZELTRA_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b; done

# Every row of ../shared/benchmarks/models.tsv and liveness.tsv: verdict,
# states stored, time and peak memory. LIMIT=seconds bounds each row (600).
bench-verify: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTRA_TESTS=OFF -DZELTRA_BENCH=ON
	cmake --build build/bench -j $(JOBS) --target verify_model
	bench/verify-benchmarks.sh build/bench/bench/verify_model

# Coverage-guided fuzzing with libFuzzer from Debian's clang: it runs in
# process (thousands of inputs a second on the small targets), detects leaks
# after each input, bounds runs with -max_total_time and each input with
# -timeout, and works together with ASan and UBSan. FUZZ_SECONDS per target.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 120
fuzz: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELTRA_TESTS=OFF -DZELTRA_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run-fuzz.sh build/fuzz

# One server process, 10,000 mixed commands; fails when its memory grows.
soak: release
	python3 scripts/soak.py $(RELEASE_DIR)/src/server/zeltra-server

clean:
	rm -rf build
