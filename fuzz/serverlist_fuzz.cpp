// serverlist_fuzz.cpp — the server list and news JSON readers and the version check over
// arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/list.h"
#include "core/log.h"
#include "net/news.h"
#include "net/serverlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;  // every refused document logs a line
    // An exact copy without a terminator lets ASan see any read past the end.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);

    List entries;
    list_create(&entries, int(sizeof(ServerEntry)));
    int n = serverlist_parse(text, size, &entries);
    if (n > SERVERLIST_MAX || n != (n < 0 ? -1 : entries.count))
        std::abort();
    for (int i = 0; i < entries.count; i++) {
        const ServerEntry* e = list_at<ServerEntry>(&entries, i);
        if (std::strlen(e->name) >= sizeof e->name || std::strlen(e->identifier) >= sizeof e->identifier ||
            std::strlen(e->country) >= sizeof e->country || e->ping != -1)
            std::abort();
    }
    list_free(&entries);

    NewsTile* tiles = news_parse(text, size);
    news_free(tiles);

    // The client's own version is never newer than itself, with any white space around it.
    if (serverlist_version_is_newer(text, size) && size >= 6 && std::memcmp(text, "v0.1.5", 6) == 0 &&
        (size == 6 || text[6] == ' ' || text[6] == '\n'))
        std::abort();
    std::free(text);
    return 0;
}
