# Thin wrapper over CMake.  `make run` builds tavrin and runs it on the bundled
# example; `make test` builds everything and runs every test; `make install`
# installs the programs and their manual pages under $(PREFIX) (and $(DESTDIR)
# when given), `make package` builds a Debian package of the same files.
# Every build first installs the Debian packages it needs and the machine
# lacks (tools/install_packages.sh; silent when nothing is missing);
# INSTALL_PACKAGES=: leaves that step out.
BUILD       ?= build
ASAN_BUILD  ?= build-sanitize
BENCH_BUILD ?= build-bench
CHECKED_BUILD ?= build-checked
TSAN_BUILD  ?= build-tsan
NOMPI_BUILD ?= build-nompi
FUZZ_BUILD  ?= build-fuzz
INSTALL_PACKAGES ?= bash tools/install_packages.sh
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
DESTDIR     ?=

.PHONY: all run genes test install package sanitize-test thread-test checked-test nompi-test fuzz bench compare clean

all:
	@$(INSTALL_PACKAGES) build
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/tavrin qrtt=examples/five.qrt otre=$(BUILD)/five.tre
	@echo "--- $(BUILD)/five.tre:"
	@cat $(BUILD)/five.tre

# The bundled gene trees in one command, then the whole path: quartets, tavrin,
# names, score; both must give the same tree, and the support the run writes is
# the support tavrin-score writes for that tree.
genes: all
	./$(BUILD)/tavrin genes=examples/genes.tre otre=$(BUILD)/genes-direct.tre support=$(BUILD)/genes-support.tre table=$(BUILD)/genes-support.tsv | tail -2
	./$(BUILD)/tavrin-quartets genes=examples/genes.tre qrtt=$(BUILD)/genes.qrt map=$(BUILD)/genes.map
	./$(BUILD)/tavrin qrtt=$(BUILD)/genes.qrt otre=$(BUILD)/genes-ids.tre > /dev/null
	./$(BUILD)/tavrin-names tree=$(BUILD)/genes-ids.tre map=$(BUILD)/genes.map to=names out=$(BUILD)/genes.tre
	@echo "--- $(BUILD)/genes.tre:"
	@cat $(BUILD)/genes.tre
	@cmp $(BUILD)/genes.tre $(BUILD)/genes-direct.tre && echo "--- tavrin genes= wrote the same tree"
	./$(BUILD)/tavrin-score tree=$(BUILD)/genes.tre map=$(BUILD)/genes.map qrtt=$(BUILD)/genes.qrt
	./$(BUILD)/tavrin-score tree=$(BUILD)/genes.tre genes=examples/genes.tre support=$(BUILD)/genes-scored.tre > /dev/null
	@echo "--- $(BUILD)/genes-support.tre:"
	@cat $(BUILD)/genes-support.tre
	@cmp $(BUILD)/genes-support.tre $(BUILD)/genes-scored.tre && echo "--- tavrin-score genes= wrote the same support"

test: all
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# cmake --install puts files under $DESTDIR$(PREFIX); DESTDIR reaches it
# through the environment.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The package holds what the install rules install, under /usr.
package: all
	cd $(BUILD) && cpack -G DEB

sanitize-test:
	@$(INSTALL_PACKAGES) build
	cmake -S . -B $(ASAN_BUILD) -DTAVRIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The tests of the search run ahead on several threads (the real cut engine
# and a mock one, through the worker pool), the gene-tree runs at two thread
# counts, the bootstrap replicates side by side, tavrin-score's rows of many
# trees and the threads= errors, under ThreadSanitizer: any race it sees
# fails them.  The quartet runs of many sets at every thread count are left to
# the other builds: under ThreadSanitizer they take some twenty minutes.
# ThreadSanitizer needs a fixed address-space layout on kernels that place
# mappings more randomly than it expects; setarch -R gives one.
THREAD_TESTS ?= searchAhead|searchSteps|maxCutFrom|threads[.](GeneTree|Argument)|geneReplicates[.]TheRuns|tavrinScoreTrees[.]Rows|climbTree[.]|bestTreeOfClusters[.]Never|searchPastDesign|progressLine|progressOnTerminal[.](TheRuns|GeneTree|ARun)
NO_RANDOM_LAYOUT := $(shell setarch $$(uname -m) -R true 2>/dev/null && echo setarch $$(uname -m) -R)
thread-test:
	@$(INSTALL_PACKAGES) build
	cmake -S . -B $(TSAN_BUILD) -DTAVRIN_THREAD_SANITIZE=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 exitcode=66" $(NO_RANDOM_LAYOUT) ctest --output-on-failure --no-tests=error -j $(JOBS) -R '$(THREAD_TESTS)'

# The refinement checks its running score after every move instead of once a
# pass: slower, same cuts.
checked-test:
	@$(INSTALL_PACKAGES) build
	cmake -S . -B $(CHECKED_BUILD) -DTAVRIN_CHECKED=ON
	cmake --build $(CHECKED_BUILD) -j $(JOBS)
	cd $(CHECKED_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The build without MPI (one rank only; the fast mode's run over ranks is not
# built and its mpirun tests are left out) and every other test.
nompi-test:
	@$(INSTALL_PACKAGES) build
	cmake -S . -B $(NOMPI_BUILD) -DTAVRIN_MPI=OFF
	cmake --build $(NOMPI_BUILD) -j $(JOBS)
	cd $(NOMPI_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# Every fuzz target (tests/fuzz) for $(SECONDS) seconds each, built with clang,
# libFuzzer and both sanitizers in $(FUZZ_BUILD); FORKS=N runs N fuzzer
# processes a target at once, on one corpus.  One line a target; non-zero when
# any has a finding.
SECONDS ?= 20
FORKS   ?= 0
fuzz:
	@$(INSTALL_PACKAGES) fuzz
	cmake -S . -B $(FUZZ_BUILD) -DTAVRIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run_fuzz.sh $(FUZZ_BUILD) $(SECONDS) $(FORKS)

bench:
	@$(INSTALL_PACKAGES) bench
	cmake -S . -B $(BENCH_BUILD) -DTAVRIN_BENCH=ON -DTAVRIN_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./$(BENCH_BUILD)/bench/bench_read
	./$(BENCH_BUILD)/bench/bench_cut
	./$(BENCH_BUILD)/bench/sweep_limit
	./$(BENCH_BUILD)/bench/bench_random

# tavrin against the same program with the straightforward cut, on model input
# of $(N) species and 100 quartets per species: three alternated pairs, the
# outputs compared, the ratio of the median wall times.
N ?= 300
compare:
	@$(INSTALL_PACKAGES) bench
	cmake -S . -B $(BENCH_BUILD) -DTAVRIN_BENCH=ON -DTAVRIN_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/vs_reference.sh $(BENCH_BUILD)/tavrin $(BENCH_BUILD)/tavrin-reference $(BENCH_BUILD)/tavrin-sim $(N)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CHECKED_BUILD) $(BENCH_BUILD) build-reference $(TSAN_BUILD) $(FUZZ_BUILD) $(NOMPI_BUILD)
