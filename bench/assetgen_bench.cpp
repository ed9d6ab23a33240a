// assetgen_bench.cpp — wall time of writing the whole run-time directory, against its 10 s budget.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// Runs the generator as the build does, on at most two cores, into a scratch directory.
void whole_directory(benchmark::State& state) {
    char scratch[] = "/tmp/assetgen-bench-XXXXXX";
    if (!mkdtemp(scratch)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::string command = std::string("taskset -c 0,1 ") + DELVORA_BUILD_DIR "/assetgen --out " +
                          scratch + " > /dev/null";
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("assetgen failed");
            break;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // Below 1: within the 10 s the generation may take.
    if (state.iterations() > 0)
        state.counters["of_budget"] = total / double(state.iterations()) / 10.0;
    std::system((std::string("rm -rf ") + scratch).c_str());
}

BENCHMARK(whole_directory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
