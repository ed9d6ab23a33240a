// browser.cpp — the server browser's reading of a server entry: filter, colours, texts, orders.
#include "ui/browser.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/color.h"

namespace {

// The fields come from the network: read up to their NUL or their size, whichever is first.
template <size_t N>
std::string_view field(const char (&text)[N]) {
    return std::string_view(text, strnlen(text, N));
}

const ServerEntry& entry(const void* p) {
    return *static_cast<const ServerEntry*>(p);
}

template <size_t N>
int compare_text(const char (&a)[N], const char (&b)[N]) {
    // Bytes compare as unsigned values, and a text that is the beginning of another comes first:
    // "abc" before "abcd".
    int order = field(a).compare(field(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int by_players(const void* a, const void* b) {
    int32_t x = entry(a).players_current, y = entry(b).players_current;
    // Compared rather than subtracted, because the difference of two int32_t values can overflow.
    // The signs are reversed for the descending order: 12 against 5 gives -1.
    return x == y ? 0 : (x > y ? -1 : 1);
}

int by_name(const void* a, const void* b) { return compare_text(entry(a).name, entry(b).name); }
int by_map(const void* a, const void* b) { return compare_text(entry(a).map, entry(b).map); }
int by_mode(const void* a, const void* b) { return compare_text(entry(a).game_mode, entry(b).game_mode); }

// An unknown ping (-1) is no short one: the unanswered servers go last.
int by_ping(const void* a, const void* b) {
    int32_t x = entry(a).ping, y = entry(b).ping;
    // Settles the pairs with exactly one unknown ping: 40 against -1 gives -1, so 40 comes first.
    // Without this step -1 would sort as the lowest ping.
    if ((x < 0) != (y < 0))
        return x < 0 ? 1 : -1;
    return x == y ? 0 : (x < y ? -1 : 1);
}

}  // namespace

bool browser_row_matches(const ServerEntry& e, const char* filter) {
    if (!filter || !filter[0])
        return true;
    const std::string_view f(filter);
    // The fields are searched one at a time, so a filter cannot match across the end of one and
    // the start of the next.
    for (std::string_view text : {field(e.name), field(e.identifier), field(e.map), field(e.game_mode)})
        if (text.find(f) != std::string_view::npos)
            return true;
    return false;
}

bool browser_row_bright(const ServerEntry& e) {
    // A negative player count fails the first test and so is dimmed like an empty server.
    return e.players_current >= 1 && e.players_current < e.players_max;
}

uint32_t browser_row_colour(const ServerEntry& e) {
    return browser_row_bright(e) ? BROWSER_TEXT : BROWSER_TEXT_DIM;
}

uint32_t browser_ping_colour(int ping, bool bright) {
    const uint8_t b = bright ? 255 : 127;
    if (ping < 110)
        return color_rgb(0, b, 0);
    if (ping < 200)
        return color_rgb(b, b, 0);
    return color_rgb(b, 0, 0);
}

void browser_players_text(const ServerEntry& e, char* out, size_t size) {
    if (e.players_current < 0)
        std::snprintf(out, size, "-");
    else
        std::snprintf(out, size, "%" PRId32 "/%" PRId32, e.players_current, e.players_max);
}

void browser_ping_text(const ServerEntry& e, char* out, size_t size) {
    if (e.ping < 0)
        std::snprintf(out, size, "?");
    else
        std::snprintf(out, size, "%" PRId32 "ms", e.ping);
}

void browser_status_text(int64_t players, int servers, char* out, size_t size) {
    if (servers == 0)
        std::snprintf(out, size, "No servers");
    else
        std::snprintf(out, size, "%" PRId64 " players on %d servers", players, servers);
}

BrowserCompare browser_column_compare(BrowserColumn column) {
    switch (column) {
    case BROWSER_COLUMN_PLAYERS: return by_players;
    case BROWSER_COLUMN_NAME: return by_name;
    case BROWSER_COLUMN_MAP: return by_map;
    case BROWSER_COLUMN_MODE: return by_mode;
    case BROWSER_COLUMN_PING: return by_ping;
    default: break;
    }
    // Where asserts are compiled out, an unknown column falls back to the player order, so the
    // caller still gets a function it can call.
    assert(false && "browser: no such column");
    return by_players;
}

void browser_sort(List* entries, BrowserColumn column) {
    // Takes its comparison from the same place as browser_is_sorted, so both agree on what sorted
    // means.
    list_sort(entries, browser_column_compare(column));
}

bool browser_is_sorted(const List* entries, BrowserColumn column) {
    const BrowserCompare compare = browser_column_compare(column);
    // Comparing neighbours is enough because the orders are transitive. Only a result above 0
    // breaks the order, so equal entries pass either way round, and a list of none or one counts
    // as sorted.
    for (int i = 1; i < entries->count; i++)
        if (compare(list_get(entries, i - 1), list_get(entries, i)) > 0)
            return false;
    return true;
}
