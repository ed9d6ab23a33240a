// master_list.cpp — announcements read and checked, the listed servers, their expiry and JSON.
#include "master_list.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// An integer key in [low, high]; a missing key gives fallback when optional. Null or the reason.
const char* read_integer(const json& object, const char* key, long low, long high, bool required, long fallback,
                         int* out) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required)
            return "missing";
        *out = int(fallback);
        return nullptr;
    }
    // Only integer tokens pass: 27015.0 parses as a float and "27015" as a string, and both are
    // refused here.
    if (!it->is_number_integer())
        return "not an integer";
    // Non-negative numbers are read as unsigned, negative ones as signed: each is measured in
    // its own type, so no value wraps into range.
    long value;
    if (it->is_number_unsigned()) {
        uint64_t u = it->get<uint64_t>();
        // This cast relies on high not being negative, which holds for every range passed in this
        // file. A port of 70000 stops here, since 70000 > 65535.
        if (u > uint64_t(high))
            return "out of range";
        value = long(u);
    } else {
        int64_t v = it->get<int64_t>();
        if (v < low || v > high)
            return "out of range";
        value = long(v);
    }
    // The unsigned branch tested only the upper bound, so this catches what lies below low: port 0
    // gets past the test against 65535 and is refused here because 0 < 1.
    if (value < low)
        return "out of range";
    *out = int(value);
    return nullptr;
}

// A string key without its control bytes (below 0x20, and 0x7F), at most max bytes after that;
// a missing key is empty unless required. Null or the reason.
const char* read_text(const json& object, const char* key, size_t max, bool required, char* out) {
    // Terminated before anything can return, so a missing optional key leaves an empty string.
    out[0] = '\0';
    auto it = object.find(key);
    if (it == object.end())
        return required ? "missing" : nullptr;
    if (!it->is_string())
        return "not a string";
    const std::string& text = it->get_ref<const std::string&>();
    size_t n = 0;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Every byte of a multi-byte UTF-8 character is 0x80 or above, so dropping these bytes
        // never breaks a character apart.
        if (u < 0x20 || u == 0x7F)
            continue;
        // Tested before the store, so n never passes max and the NUL still fits in a field of max
        // + 1 bytes. The limit counts bytes, not characters, and a longer text is refused rather
        // than cut: 31 letters and a newline fit a name, 32 letters do not.
        if (n == max)
            return "too long";
        out[n++] = c;
    }
    out[n] = '\0';
    return nullptr;
}

// The body as a JSON object; a discarded value when it is none (parsed without exceptions).
json parse_object(const char* body, size_t size) {
    if (size > MASTER_BODY_MAX)
        return json(json::value_t::discarded);
    // The nullptr is the unused parser callback and false turns exceptions off. Malformed text
    // then comes back as a discarded value, which is not an object, so it takes the same way out
    // as an array or a bare number.
    json root = json::parse(body, body + size, nullptr, false);
    if (!root.is_object())
        return json(json::value_t::discarded);
    return root;
}

// Host and port together identify an entry. The name plays no part, so a renamed server keeps its
// place and one address can list several ports.
bool same(const MasterEntry& e, uint32_t host, int port) { return e.host == host && e.info.port == port; }

}  // namespace

bool master_announce_parse(const char* body, size_t size, MasterAnnouncement* out, char* why, size_t cap) {
    auto refuse = [&](const char* key, const char* reason) {
        if (key)
            std::snprintf(why, cap, "%s: %s", key, reason);
        else
            std::snprintf(why, cap, "%s", reason);
        return false;
    };
    // parse_object also refuses this size, but with the same discarded value it gives for bad
    // JSON; testing first gives the length a reason of its own.
    if (size > MASTER_BODY_MAX)
        return refuse(nullptr, "the body is too long");
    json root = parse_object(body, size);
    if (root.is_discarded())
        return refuse(nullptr, "the body is no JSON object");
    *out = MasterAnnouncement{};
    struct Text {
        const char* key;
        size_t max;
        bool required;
        char* field;
    };
    const Text texts[] = {{"name", MASTER_NAME_MAX, true, out->name},
                          {"map", MASTER_MAP_MAX, false, out->map},
                          {"game_mode", MASTER_MODE_MAX, false, out->game_mode},
                          {"country", 2, false, out->country}};
    // Fields are read in table order and the first failure is the one reported. They are written
    // straight into out, so a refused announcement may leave it half filled.
    for (const Text& t : texts)
        if (const char* reason = read_text(root, t.key, t.max, t.required, t.field))
            return refuse(t.key, reason);
    struct Number {
        const char* key;
        long low, high;
        bool required;
        int* field;
    };
    const Number numbers[] = {{"port", 1, 65535, true, &out->port},
                              {"players_current", 0, MASTER_COUNT_MAX, false, &out->players_current},
                              {"players_max", 0, MASTER_COUNT_MAX, false, &out->players_max}};
    for (const Number& n : numbers)
        if (const char* reason = read_integer(root, n.key, n.low, n.high, n.required, 0, n.field))
            return refuse(n.key, reason);
    // Being present is not enough: a name of control bytes only, such as "\n\t", satisfies
    // read_text and comes out empty.
    if (!out->name[0])
        return refuse("name", "empty");
    // A missing count is read as 0, so players_current 3 without players_max is refused as 3 > 0.
    if (out->players_current > out->players_max)
        return refuse("players_current", "more players than places");
    size_t country = std::strlen(out->country);
    // read_text already limits the code to two bytes, so a single letter is what this refuses.
    if (country != 0 && country != 2)
        return refuse("country", "not two letters");
    for (size_t i = 0; i < country; i++) {
        char c = out->country[i];
        // Lower case is folded before the check, so "de" is stored as "DE". A two-byte UTF-8
        // letter has the right length but fails the A to Z test.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            return refuse("country", "not two letters");
        out->country[i] = c;
    }
    return true;
}

bool master_remove_parse(const char* body, size_t size, int* port, char* why, size_t cap) {
    const char* reason = size > MASTER_BODY_MAX ? "the body is too long" : nullptr;
    json root;
    if (!reason) {
        root = parse_object(body, size);
        if (root.is_discarded())
            reason = "the body is no JSON object";
    }
    // The assignment inside the condition runs only when the body was accepted, so the "port: "
    // prefix goes to reasons from read_integer alone. The port is written only on success.
    if (!reason && (reason = read_integer(root, "port", 1, 65535, true, 0, port)))
        std::snprintf(why, cap, "port: %s", reason);
    else if (reason)
        std::snprintf(why, cap, "%s", reason);
    return reason == nullptr;
}

// The whole list is searched before either cap is looked at, so a listed server can refresh itself
// even when the list is full. With per_address 8, an address holding eight ports may refresh any
// of them, but a ninth gets MASTER_ADDRESS_FULL, which also wins when both caps are reached.
MasterAdd master_list_room(const MasterList* list, uint32_t host, int port) {
    int of_host = 0;
    for (const MasterEntry& e : list->entries) {
        if (same(e, host, port))
            return MASTER_REFRESHED;
        if (e.host == host)
            of_host++;
    }
    if (of_host >= list->limits.per_address)
        return MASTER_ADDRESS_FULL;
    if (int(list->entries.size()) >= list->limits.total)
        return MASTER_LIST_FULL;
    return MASTER_ADDED;
}

MasterAdd master_list_add(MasterList* list, uint32_t host, const MasterAnnouncement& info, double now) {
    assert(info.port >= 1 && info.port <= 65535 && "master_list: an announcement that was not parsed");
    MasterAdd room = master_list_room(list, host, info.port);
    if (room == MASTER_REFRESHED) {
        // At most one entry matches, because an entry is appended only when master_list_room found
        // none. Updating it in place keeps the order of first announcement.
        for (MasterEntry& e : list->entries)
            if (same(e, host, info.port)) {
                e.info = info;
                e.last_seen = now;
            }
    } else if (room == MASTER_ADDED) {
        list->entries.push_back(MasterEntry{host, info, now});
    }
    return room;
}

bool master_list_remove(MasterList* list, uint32_t host, int port) {
    auto it = std::find_if(list->entries.begin(), list->entries.end(),
                           [&](const MasterEntry& e) { return same(e, host, port); });
    if (it == list->entries.end())
        return false;
    list->entries.erase(it);
    return true;
}

int master_list_expire(MasterList* list, double now, std::vector<MasterEntry>* expired) {
    size_t before = list->entries.size();
    std::erase_if(list->entries, [&](const MasterEntry& e) {
        // Strictly greater: with an expiry of 75, an entry last seen at 100 is kept at 175 and
        // dropped just after. The copy for the caller is made here, while the entry is still
        // intact.
        bool old = now - e.last_seen > list->limits.expiry;
        if (old && expired)
            expired->push_back(e);
        return old;
    });
    return int(before - list->entries.size());
}

std::string master_host_text(uint32_t host) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr a;
    // No htonl here: the host is stored in network byte order, which is what in_addr holds.
    a.s_addr = host;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string master_list_json(const MasterList* list) {
    // Made an array explicitly so that an empty list is written as [] and not as null.
    json out = json::array();
    for (const MasterEntry& e : list->entries) {
        const MasterAnnouncement& a = e.info;
        out.push_back({
            {"name", a.name},
            {"identifier", "vxp://" + master_host_text(e.host) + ":" + std::to_string(a.port)},
            {"map", a.map},
            {"game_mode", a.game_mode},
            {"country", a.country},
            {"players_current", a.players_current},
            {"players_max", a.players_max},
        });
    }
    // The fields came out of parsed JSON, so they are valid UTF-8; replacing is only a guard.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}
