// ping_bench.cpp — one LAN announcement parsed into a server entry, against a plain DOM parse
// of the same bytes (the reference: what the JSON reader alone costs).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

#include "net/ping.h"

namespace {

const std::string kAnnouncement =
    "\xEF\xBB\xBF{\"name\":\"Night Shift Practice Server\",\"game_mode\":\"ctf\",\"map\":\"hallway\","
    "\"players_current\":12,\"players_max\":32}";

void BM_LanAnswerToEntry(benchmark::State& state) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(kAnnouncement.data());
    ServerEntry entry;
    for (auto _ : state) {
        bool ok = ping_parse_lan_answer(data, kAnnouncement.size(), 0x0100007Fu, 32887, &entry);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK(BM_LanAnswerToEntry);

void BM_JsonParseOnly(benchmark::State& state) {
    const char* text = kAnnouncement.data() + 3;
    size_t size = kAnnouncement.size() - 3;
    for (auto _ : state) {
        nlohmann::json root = nlohmann::json::parse(text, text + size, nullptr, false);
        benchmark::DoNotOptimize(root.is_object());
    }
}
BENCHMARK(BM_JsonParseOnly);

}  // namespace
