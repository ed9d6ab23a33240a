// serverlist_bench.cpp — reading a master server list of 1000 servers into entries, against
// parsing the same text into a JSON tree alone (the reader's floor).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/list.h"
#include "core/log.h"
#include "net/serverlist.h"

namespace {

// Joins the objects into one JSON array, with a comma before each object but the first; zero
// servers give "[]".
std::string server_list(int servers) {
    std::string text = "[";
    for (int i = 0; i < servers; i++) {
        if (i)
            text += ",";
        // The player count cycles through 0 to 32, so it never exceeds players_max: server 32 is
        // full, server 33 is empty again.
        text += "{\"name\":\"Server number " + std::to_string(i) +
                "\",\"identifier\":\"vxp://" + std::to_string(16777343 + i) +
                ":32887\",\"map\":\"hallway\",\"game_mode\":\"ctf\",\"country\":\"DE\","
                "\"players_current\":" + std::to_string(i % 33) + ",\"players_max\":32}";
    }
    return text + "]";
}

void BM_ServerlistParse(benchmark::State& state) {
    log_level = LOG_ERROR;
    std::string text = server_list(1000);
    List entries;
    // One list serves all iterations, which keeps its creation and freeing out of the timed loop.
    list_create(&entries, int(sizeof(ServerEntry)));
    for (auto _ : state)
        benchmark::DoNotOptimize(serverlist_parse(text.data(), text.size(), &entries));
    list_free(&entries);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ServerlistParse);

void BM_JsonTreeOnly(benchmark::State& state) {
    std::string text = server_list(1000);
    for (auto _ : state) {
        // No callback and no exceptions: malformed text would yield a discarded value instead of a
        // throw. The tree's destruction at the end of each pass is timed too.
        nlohmann::json root = nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, false);
        benchmark::DoNotOptimize(root.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonTreeOnly);

}  // namespace
