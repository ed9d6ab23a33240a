// master_list.h — the master server's list of game servers: announcements checked field by
// field, the entries of each sender address with their caps and expiry, and the list in the
// JSON the client's browser reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most an announcement body may hold; a longer one is refused unread.
constexpr size_t MASTER_BODY_MAX = 2048;
constexpr size_t MASTER_NAME_MAX = 31;
constexpr size_t MASTER_MAP_MAX = 31;
constexpr size_t MASTER_MODE_MAX = 15;
constexpr int MASTER_COUNT_MAX = 255;

// What a game server says of itself. Its address is never part of it: that is the sender's.
struct MasterAnnouncement {
    char name[MASTER_NAME_MAX + 1];  // not empty
    char map[MASTER_MAP_MAX + 1];
    char game_mode[MASTER_MODE_MAX + 1];
    char country[3];  // two capital letters, or empty when the server gave none
    int port;         // 1-65535
    int players_current;  // 0-players_max
    int players_max;      // 0-255
};

struct MasterEntry {
    uint32_t host;  // IPv4, network byte order: the sender of the announcement
    MasterAnnouncement info;
    double last_seen;  // the caller's clock, seconds
};

struct MasterLimits {
    int per_address;  // entries (ports) one address may hold
    int total;        // entries in all
    double expiry;    // seconds an entry stays without a new announcement
};
constexpr MasterLimits MASTER_LIMITS_DEFAULT = {8, 1024, 75.0};

// The entries in the order they were first announced.
struct MasterList {
    std::vector<MasterEntry> entries;
    MasterLimits limits;
};

// Reads an announcement body: a JSON object with "name" and "port", and optionally "map",
// "game_mode", "players_current", "players_max" and "country"; other keys are ignored. Control
// bytes are taken out of the strings before their lengths are checked; counts and the port are
// integers. False (out undefined) with the reason in why, naming the field, when it is refused.
bool master_announce_parse(const char* body, size_t size, MasterAnnouncement* out, char* why, size_t cap);
// Reads a removal body, {"port": N}. False with the reason in why when it is refused.
bool master_remove_parse(const char* body, size_t size, int* port, char* why, size_t cap);

// Room for the reason of a refusal.
constexpr size_t MASTER_WHY_MAX = 96;

enum MasterAdd {
    MASTER_ADDED,
    MASTER_REFRESHED,     // host:port was listed: its fields and time are the new ones
    MASTER_ADDRESS_FULL,  // the address holds limits.per_address other ports
    MASTER_LIST_FULL,     // the list holds limits.total entries
};
// Whether host:port would be taken (MASTER_ADDED or MASTER_REFRESHED), without changing the list.
MasterAdd master_list_room(const MasterList* list, uint32_t host, int port);
// Lists or refreshes host:info.port at now; a refusal leaves the list as it was.
MasterAdd master_list_add(MasterList* list, uint32_t host, const MasterAnnouncement& info, double now);
// Takes host:port off the list; false when it was not listed.
bool master_list_remove(MasterList* list, uint32_t host, int port);
// Drops the entries not announced for more than limits.expiry seconds, appending them to
// expired when given; how many were dropped.
int master_list_expire(MasterList* list, double now, std::vector<MasterEntry>* expired = nullptr);
// The list as a JSON array of objects with the keys the browser reads: name, identifier
// ("vxp://a.b.c.d:port"), map, game_mode, country, players_current, players_max.
std::string master_list_json(const MasterList* list);
// "a.b.c.d" of a host in network byte order.
std::string master_host_text(uint32_t host);
