// serverlist.cpp — the browser's server list and its ordering; the world side of playing a local map.
#include "net/serverlist.h"

#include <arpa/inet.h>

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/game_state.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/address.h"
#include "net/http.h"
#include "net/json_depth.h"
#include "net/network.h"
#include "net/news.h"
#include "net/parse_job.h"
#include "world/map.h"

ServerList serverlist = {{nullptr, 0, int(sizeof(ServerEntry)), 0}, {}};

namespace {

// The LAN servers found, under serverlist.lock. Discovery is broadcast once per run, so every
// rebuild of the list keeps them: a LAN server dropped with an old list would never return.
List serverlist_lan = {nullptr, 0, int(sizeof(ServerEntry)), 0};

// The list's entries become the LAN servers found (the caller holds the lock).
void reset_to_lan() {
    list_clear(&serverlist.entries);
    for (int i = 0; i < serverlist_lan.count; i++)
        list_add(&serverlist.entries, list_at<ServerEntry>(&serverlist_lan, i));
}

bool is_file(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Offline there is no server to create the local player, so it is made here: alive on the
// first team, at the middle of the map.
void spawn_offline_player() {
    players_reset();
    local_player_id = 0;
    Player& p = players[0];
    p.connected = 1;
    p.alive = 1;
    p.team = 0;
    p.held_tool = TOOL_SPADE;
    local_inventory_spawn(p.weapon);
    p.pos[0] = 256.0f;
    p.pos[1] = 63.0f;
    p.pos[2] = 256.0f;
    for (int i = 0; i < 3; i++)
        p.eye[i] = p.pos[i];
    p.orientation[0] = p.orientation_smooth[0] = 1.0f;
    p.orientation[1] = p.orientation_smooth[1] = 0.0f;
    p.orientation[2] = p.orientation_smooth[2] = 0.0f;
}

bool is_lan(const ServerEntry* e) { return std::strncmp(e->country, "LAN", sizeof e->country) == 0; }

// Two entries of one server: the same address and port, whatever form each identifier takes
// (the master's dotted host, a LAN answer's number).
bool same_server(const ServerEntry* a, const ServerEntry* b) {
    ServerAddress x, y;
    return address_parse(a->identifier, &x) && address_parse(b->identifier, &y) && x.port == y.port &&
           std::strcmp(x.host, y.host) == 0;
}

// A LAN server found (the caller holds the lock) is listed once: the master's entry of it is
// left out of a list that comes after the LAN answer.
bool found_on_lan(const ServerEntry* e) {
    for (int i = 0; i < serverlist_lan.count; i++)
        if (same_server(list_at<ServerEntry>(&serverlist_lan, i), e))
            return true;
    return false;
}

}  // namespace

int serverlist_compare(const void* a, const void* b) {
    const ServerEntry* x = static_cast<const ServerEntry*>(a);
    const ServerEntry* y = static_cast<const ServerEntry*>(b);
    // LAN servers among themselves go on to the other keys, so the order stays consistent.
    if (is_lan(x) != is_lan(y))
        return is_lan(x) ? -1 : 1;
    if (x->players_current != y->players_current)
        return x->players_current > y->players_current ? -1 : 1;
    // An unknown ping (-1) is no short one: unmeasured servers follow the measured ones.
    if ((x->ping < 0) != (y->ping < 0))
        return x->ping < 0 ? 1 : -1;
    if (x->ping != y->ping)
        return x->ping < y->ping ? -1 : 1;
    return std::strncmp(x->name, y->name, sizeof x->name);
}

void serverlist_ping_result(const ServerEntry* entry, float seconds, const char* identifier) {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    if (entry) {
        // Every LAN answer is appended; a flood of them must not grow the list without end.
        if (serverlist.entries.count >= SERVERLIST_MAX + SERVERLIST_LAN_MAX ||
            serverlist_lan.count >= SERVERLIST_LAN_MAX) {
            log_debug("server list full; LAN server %s not listed", entry->name);
            return;
        }
        // A server listed already (by the master, or an earlier answer) keeps its row.
        for (int i = 0; i < serverlist.entries.count; i++)
            if (same_server(list_at<ServerEntry>(&serverlist.entries, i), entry))
                return;
        list_add(&serverlist.entries, entry);
        list_add(&serverlist_lan, entry);
    } else if (identifier) {
        for (int i = 0; i < serverlist.entries.count; i++) {
            ServerEntry* e = list_at<ServerEntry>(&serverlist.entries, i);
            if (std::strncmp(e->identifier, identifier, sizeof e->identifier) == 0 &&
                std::strlen(identifier) < sizeof e->identifier) {
                e->ping = int32_t(std::ceil(seconds * 1000.0f));
                break;
            }
        }
    }
    list_sort(&serverlist.entries, serverlist_compare);
}

void serverlist_forget() {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    list_clear(&serverlist.entries);
    list_clear(&serverlist_lan);
}

bool serverlist_opens_map_file(const char* address, bool typed_by_user) {
    return typed_by_user && address && address[0] && is_file(address);
}

bool serverlist_play_map_file(const char* path) {
    size_t size = 0;
    char* data = file_try_load(path, &size);
    if (!data)
        return false;
    if (network.connected)
        network_disconnect();
    if (!map_replace(data, size))
        log_warn("map '%s' is damaged; what could be read is shown", path);
    std::free(data);
    game_reset_map();
    spawn_offline_player();
    camera.mode = CAMERA_FIRST_PERSON;
    log_info("playing the local map %s", path);
    return true;
}

void serverlist_title(const char* name, char* out, size_t size) {
    if (name && name[0])
        std::snprintf(out, size, "Delvora %s - %s", CLIENT_VERSION, name);
    else
        std::snprintf(out, size, "Delvora %s", CLIENT_VERSION);
}

// [Fetching] -------------------------------------------------------------------------------

namespace {

using json = nlohmann::json;

struct FetchState {
    WebRequest* list;
    WebRequest* version;
    WebRequest* news;
    bool list_wanted;  // a list is still to come: in transfer or waiting for its retry
    float retry_at;  // the caller's clock
    float retry_pause;  // before the next retry; 0 until the first failure
    int64_t players_total;
    bool new_version;
    bool news_loaded;
    bool news_parsing;  // a fetched document is on the news worker
    // A fetched list on its worker: the rows change once it is parsed, and no new fetch starts
    // before.
    ParseJobHandle<List> list_parse;
    bool list_parsing;
};
FetchState fetch;

const char* skip_bom(const char* text, size_t* size) {
    if (*size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        *size -= 3;
        return text + 3;
    }
    return text;
}

void copy_field(const json& object, const char* key, char* out, size_t capacity) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    const std::string& text = it->get_ref<const std::string&>();
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Truncated toward zero and held to the field's range, so a huge number cannot overflow it.
int32_t read_count(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0;
    double d = it->get<double>();
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return int32_t(d);
}

// The start of a body for the log, without control bytes that could drive the terminal.
std::string printable(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && out.size() < 64; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? char(c) : '?';
    }
    return out;
}

// A request of a document of a host setting; none when the address cannot be made.
WebRequest* get_document(const char* setting, const char* path, size_t cap) {
    char url[WEB_URL_MAX + 1];
    if (!serverlist_url(setting, path, url, sizeof url)) {
        log_warn("no address for %s from the setting '%s'", path, setting);
        return nullptr;
    }
    return web_get(url, cap);
}

// The next retry of the list waits for the pause, which doubles for the one after.
void schedule_list_retry(float now) {
    if (fetch.retry_pause < SERVERLIST_RETRY_FIRST_SECONDS)
        fetch.retry_pause = SERVERLIST_RETRY_FIRST_SECONDS;
    fetch.retry_at = now + fetch.retry_pause;
    log_warn("fetching the server list failed; trying again in %.0f s", double(fetch.retry_pause));
    fetch.retry_pause *= 2.0f;
    if (fetch.retry_pause > SERVERLIST_RETRY_MAX_SECONDS)
        fetch.retry_pause = SERVERLIST_RETRY_MAX_SECONDS;
}

void start_list(float now) {
    fetch.list = get_document(network_settings.master_server, "/serverlist.json", WEB_CAP_LIST);
    fetch.list_wanted = true;
    if (!fetch.list) {
        log_warn("could not reach the master server %s", network_settings.master_server);
        schedule_list_retry(now);
    }
}

// Reads "v1.2.3" (the "v" optional, missing parts 0) into three numbers; false for anything
// else. Each number has at most nine digits, so it fits.
bool parse_version(const char* text, size_t size, long out[3]) {
    while (size > 0 && std::isspace(static_cast<unsigned char>(text[0]))) {
        text++;
        size--;
    }
    while (size > 0 && std::isspace(static_cast<unsigned char>(text[size - 1])))
        size--;
    size_t i = 0;
    if (i < size && text[i] == 'v')
        i++;
    for (int part = 0; part < 3; part++) {
        out[part] = 0;
        if (part > 0) {
            if (i == size)
                continue;  // "v1.2" is v1.2.0
            if (text[i] != '.')
                return false;
            i++;
        }
        size_t digits = 0;
        while (i < size && text[i] >= '0' && text[i] <= '9' && digits < 10) {
            out[part] = out[part] * 10 + (text[i] - '0');
            i++;
            digits++;
        }
        if (digits == 0 || digits > 9)
            return false;
    }
    return i == size;
}

// Pings a listed server. Only numeric addresses: a host name would need a blocking lookup
// on the main thread for every listed server. 0.0.0.0 (a dotless host that is no number)
// names no server.
void ping_entry(const ServerEntry& entry) {
    if (!std::strstr(entry.identifier, "vxp://"))
        return;
    ServerAddress address;
    in_addr numeric;
    if (!address_parse(entry.identifier, &address) ||
        inet_pton(AF_INET, address.host, &numeric) != 1 || numeric.s_addr == INADDR_ANY) {
        log_debug("not pinging %s", entry.identifier);
        return;
    }
    ping_server(entry.identifier, address.host, address.port);
}

List parse_list(const char* text, size_t size) {
    List parsed;
    list_create(&parsed, int(sizeof(ServerEntry)));
    serverlist_parse(text, size, &parsed);
    return parsed;
}

void free_list(List* parsed) {
    list_free(parsed);
}

void take_list(List parsed) {
    // Pings queued for the previous list are dropped first; the queue's lock is never taken
    // under the list's.
    ping_queue_clear();
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        reset_to_lan();
        fetch.players_total = 0;
        for (int i = 0; i < parsed.count; i++) {
            const ServerEntry* entry = list_at<ServerEntry>(&parsed, i);
            fetch.players_total += entry->players_current;
            if (!found_on_lan(entry))
                list_add(&serverlist.entries, entry);
        }
        list_sort(&serverlist.entries, serverlist_compare);
    }
    // The first "HELLO"s go out after the lock is let go: a fast answer reaches the ping
    // thread's callback, which takes the lock itself.
    for (int i = 0; i < parsed.count; i++)
        ping_entry(*list_at<ServerEntry>(&parsed, i));
    list_free(&parsed);
}

}  // namespace

int serverlist_parse(const char* text, size_t size, List* out) {
    list_clear(out);
    text = skip_bom(text, &size);
    if (!json_depth_within(text, size, NET_JSON_DEPTH_MAX)) {
        log_warn("the server list is refused: nested deeper than %d", NET_JSON_DEPTH_MAX);
        return -1;
    }
    json root = json::parse(text, text + size, nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        log_warn("the server list is not a JSON array");
        return -1;
    }
    if (root.size() > size_t(SERVERLIST_MAX))
        log_warn("server list: only the first %d of %zu servers are shown", SERVERLIST_MAX,
                 root.size());
    for (const json& element : root) {
        if (out->count == SERVERLIST_MAX)
            break;
        ServerEntry entry;
        std::memset(&entry, 0, sizeof entry);
        entry.ping = -1;
        if (element.is_object()) {
            entry.players_current = read_count(element, "players_current");
            entry.players_max = read_count(element, "players_max");
            copy_field(element, "name", entry.name, sizeof entry.name);
            copy_field(element, "map", entry.map, sizeof entry.map);
            copy_field(element, "game_mode", entry.game_mode, sizeof entry.game_mode);
            copy_field(element, "identifier", entry.identifier, sizeof entry.identifier);
            copy_field(element, "country", entry.country, sizeof entry.country);
        }
        list_add(out, &entry);
    }
    return out->count;
}

bool serverlist_version_is_newer(const char* body, size_t size) {
    long published[3], own[3];
    bool known = parse_version(CLIENT_VERSION, std::strlen(CLIENT_VERSION), own);
    assert(known && "the client's own version must read as a version");
    (void)known;
    if (!parse_version(body, size, published)) {
        log_debug("the published version is no version number");
        return false;
    }
    for (int i = 0; i < 3; i++)
        if (published[i] != own[i])
            return published[i] > own[i];
    return false;
}

bool serverlist_url(const char* setting, const char* path, char* out, size_t size) {
    if (!setting || !setting[0])
        return false;
    size_t length = std::strlen(setting);
    size_t scheme = std::strncmp(setting, "http://", 7) == 0    ? 7
                    : std::strncmp(setting, "https://", 8) == 0 ? 8
                                                                : 0;
    bool has_scheme = scheme > 0;
    if (has_scheme && setting[length - 1] == '/')
        length--;
    if (length <= scheme)
        return false;  // a scheme without a host
    int n = std::snprintf(out, size, "%s%.*s%s", has_scheme ? "" : "http://", int(length), setting, path);
    return n > 0 && size_t(n) < size;
}

void serverlist_refresh(float now) {
    ping_queue_clear();
    if (network.connected)
        network_disconnect();
    serverlist_fetch(now);
}

void serverlist_fetch(float now) {
    {
        std::lock_guard<std::mutex> lock(serverlist.lock);
        reset_to_lan();
        fetch.players_total = 0;
        fetch.new_version = false;
    }
    // A fetch still under way from an earlier visit is dropped for the new one.
    web_release(fetch.list);
    web_release(fetch.version);
    fetch.list = fetch.version = nullptr;
    parse_job_drop(&fetch.list_parse, free_list);
    fetch.list_parsing = false;
    start_list(now);
    fetch.version = get_document(network_settings.service_host, "/qz/version/", WEB_CAP_VERSION);
    if (!fetch.news_loaded && !fetch.news && !fetch.news_parsing)
        fetch.news = get_document(network_settings.service_host, "/qz/news/", WEB_CAP_NEWS);
}

void serverlist_poll_transfers(float now) {
    // The news are parsed and their images decoded on a worker; the tiles are shown once done.
    NewsTile* parsed;
    if (fetch.news_parsing && news_parse_take(&parsed)) {
        news_replace(parsed);
        fetch.news_parsing = false;
        fetch.news_loaded = true;
    }
    if (fetch.news) {
        int status = web_process(fetch.news);
        if (status == WEB_COMPLETED) {
            news_parse_start(fetch.news->body, fetch.news->body_size);
            fetch.news_parsing = true;
        }
        if (status != WEB_PENDING) {
            web_release(fetch.news);
            fetch.news = nullptr;
        }
    }

    if (fetch.version) {
        int status = web_process(fetch.version);
        if (status == WEB_COMPLETED) {
            const WebRequest* r = fetch.version;
            log_info("newest game version: %s", printable(r->body, r->body_size).c_str());
            log_info("current game version: %s", CLIENT_VERSION);
            bool newer = serverlist_version_is_newer(r->body, r->body_size);
            std::lock_guard<std::mutex> lock(serverlist.lock);
            fetch.new_version = newer;
        }
        if (status != WEB_PENDING) {
            web_release(fetch.version);
            fetch.version = nullptr;
        }
    }

    List parsed_list;
    if (fetch.list_parsing && parse_job_take(&fetch.list_parse, &parsed_list)) {
        take_list(parsed_list);
        fetch.list_parsing = false;
        fetch.list_wanted = false;
        fetch.retry_pause = 0.0f;
    }
    if (fetch.list) {
        int status = web_process(fetch.list);
        if (status == WEB_COMPLETED) {
            parse_job_start(&fetch.list_parse, fetch.list->body, fetch.list->body_size, parse_list, free_list);
            fetch.list_parsing = true;
        }
        if (status != WEB_PENDING) {
            if (status == WEB_FAILED) {
                // Tried again after a pause, not every frame: a master server that is down
                // is not to be hammered at the frame rate.
                log_debug("server list: status %d%s", fetch.list->status_code,
                          fetch.list->timed_out ? ", timed out" : "");
                schedule_list_retry(now);
            }
            web_release(fetch.list);
            fetch.list = nullptr;
        }
    } else if (fetch.list_wanted && !fetch.list_parsing && now >= fetch.retry_at) {
        start_list(now);
    }
}

int64_t serverlist_players_total() {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    return fetch.players_total;
}

bool serverlist_new_version() {
    std::lock_guard<std::mutex> lock(serverlist.lock);
    return fetch.new_version;
}

bool serverlist_news_loaded() {
    return fetch.news_loaded;
}

bool serverlist_fetching() {
    return fetch.list_wanted;
}

bool serverlist_waiting_to_retry() {
    return fetch.list_wanted && !fetch.list && !fetch.list_parsing;
}
