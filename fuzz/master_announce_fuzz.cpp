// master_announce_fuzz.cpp — the master server's announcement and removal readers over
// arbitrary bytes; what they accept must hold to the limits and come back whole through the
// list's JSON and the client's parser of it.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/list.h"
#include "core/log.h"
#include "master_list.h"
#include "net/ping.h"
#include "net/serverlist.h"

namespace {

void check_text(const char* text, size_t max) {
    size_t n = std::strlen(text);
    if (n > max)
        std::abort();
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;
    // An exact copy without a terminator lets ASan see any read past the end.
    char* body = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(body, data, size);

    int port = 0;
    char why[MASTER_WHY_MAX];
    if (master_remove_parse(body, size, &port, why, sizeof why) && (port < 1 || port > 65535))
        std::abort();

    MasterAnnouncement a;
    if (master_announce_parse(body, size, &a, why, sizeof why)) {
        check_text(a.name, MASTER_NAME_MAX);
        check_text(a.map, MASTER_MAP_MAX);
        check_text(a.game_mode, MASTER_MODE_MAX);
        size_t country = std::strlen(a.country);
        if (!a.name[0] || a.port < 1 || a.port > 65535 || a.players_current < 0 ||
            a.players_current > a.players_max || a.players_max > MASTER_COUNT_MAX || (country != 0 && country != 2))
            std::abort();
        for (size_t i = 0; i < country; i++)
            if (a.country[i] < 'A' || a.country[i] > 'Z')
                std::abort();

        MasterList list{{}, MASTER_LIMITS_DEFAULT};
        if (master_list_add(&list, htonl(INADDR_LOOPBACK), a, 0.0) != MASTER_ADDED)
            std::abort();
        std::string text = master_list_json(&list);
        List parsed;
        list_create(&parsed, int(sizeof(ServerEntry)));
        if (serverlist_parse(text.data(), text.size(), &parsed) != 1)
            std::abort();
        const ServerEntry* e = list_at<ServerEntry>(&parsed, 0);
        if (std::strcmp(e->name, a.name) != 0 || std::strcmp(e->country, a.country) != 0 ||
            std::strncmp(e->map, a.map, sizeof e->map - 1) != 0 || e->players_current != a.players_current ||
            e->players_max != a.players_max)
            std::abort();
        list_free(&parsed);
    }
    std::free(body);
    return 0;
}
