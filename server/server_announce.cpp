// server_announce.cpp — the announcing thread and its hand-over slot; HTTP through cpp-httplib.
#include "server_announce.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/log.h"

namespace {

using json = nlohmann::json;

// The master's own default port, for an address without one.
constexpr int kMasterPort = 32886;

// url, host, port, path and interval are set before the thread starts and only read while it runs,
// so they need no lock. info and stopping change under way and do.
struct AnnounceState {
    std::thread thread;
    std::mutex lock;  // info and stopping
    std::condition_variable wake;
    ServerAnnounceInfo info;
    bool stopping;
    std::string url;  // as given, for the log
    std::string host;
    int port;
    std::string path;
    double interval;
};

AnnounceState announce;

// The length bounds the text, which need not end there: in "8080/list" it is 4. Five digits at
// most keep v within 99999, far from overflow. On failure *port is left as it was.
bool read_port(const char* text, size_t length, int* port) {
    if (length == 0 || length > 5)
        return false;
    int v = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    // Five digits can still be too many: 65536 is refused here, as is 0.
    if (v < 1 || v > 65535)
        return false;
    *port = v;
    return true;
}

// One POST; the status, or -1 with why when no answer came.
int post(httplib::Client& client, const std::string& route, const std::string& body, std::string* why) {
    // The path has no closing slash and the route opens with one, so "/list" and "/announce" join
    // as "/list/announce"; an empty path leaves the route alone.
    httplib::Result r = client.Post((announce.path + route).c_str(), body, "application/json");
    if (!r) {
        *why = httplib::to_string(r.error());
        return -1;
    }
    // An answer outside 2xx still returns its status, with why holding the start of the body: a
    // 404 with "no\n" gives "status 404: no".
    if (r->status < 200 || r->status > 299) {
        std::string text = r->body.substr(0, 120);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        *why = "status " + std::to_string(r->status) + (text.empty() ? "" : ": " + text);
    }
    return r->status;
}

// The thread's body. It holds the lock while it reads info and stopping and lets go of it for each
// request, so a slow master cannot hold up server_announce_update.
void run() {
    httplib::Client client(announce.host, announce.port);
    // Short waits: a master that takes connections and never answers holds up the shutdown by
    // the announcement under way and the removal, some 5 s in all.
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(3, 0);
    client.set_write_timeout(2, 0);
    bool failing = false;
    bool said = false;  // the first success is logged, then only one after a failure
    std::unique_lock<std::mutex> guard(announce.lock);
    // Kept for the removal, which is sent after the lock is given up for good.
    int port = announce.info.port;
    while (!announce.stopping) {
        ServerAnnounceInfo info = announce.info;
        guard.unlock();
        std::string why;
        int status = post(client, "/announce", server_announce_body(info), &why);
        bool ok = status >= 200 && status <= 299;
        // Only changes are logged: success, failure, failure, success gives one announcement, one
        // warning and one more announcement.
        if (ok && (failing || !said))
            log_info("announced to %s", announce.url.c_str());
        else if (!ok && !failing)
            log_warn("announcing to %s failed (%s); trying again every %g s", announce.url.c_str(), why.c_str(),
                     announce.interval);
        said = said || ok;
        failing = !ok;
        guard.lock();
        // Counted from the end of the request: an interval of 10 s after a request of 3 s makes 13
        // s between starts. The steady clock ignores changes to the system time.
        auto next = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(announce.interval));
        // The predicate is tested before sleeping, so a stop set during the request ends the wait
        // at once, and a spurious wake-up sends nothing early.
        announce.wake.wait_until(guard, next, [] { return announce.stopping; });
    }
    guard.unlock();
    // The removal is tried once, even when no announcement ever succeeded, with a shorter wait
    // because the shutdown is joined on it.
    client.set_read_timeout(2, 0);
    std::string why;
    int status = post(client, "/remove", json{{"port", port}}.dump(), &why);
    if (status >= 200 && status <= 299)
        log_info("removed from %s", announce.url.c_str());
    else
        log_warn("removing this server from %s failed (%s)", announce.url.c_str(), why.c_str());
}

}  // namespace

bool server_announce_parse_url(const char* url, std::string* host, int* port, std::string* path) {
    const char* p = url;
    int default_port = kMasterPort;
    if (std::strncmp(p, "http://", 7) == 0) {
        p += 7;
        default_port = 80;
    } else if (std::strstr(p, "://")) {
        return false;  // another scheme
    }
    size_t host_length = std::strcspn(p, ":/");
    if (host_length == 0 || host_length > 253)
        return false;
    for (size_t i = 0; i < host_length; i++) {
        // isalnum is undefined for negative values, which a plain char above 0x7F may be.
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (!(std::isalnum(c) || c == '.' || c == '-'))
            return false;
    }
    host->assign(p, host_length);
    p += host_length;
    *port = default_port;
    if (*p == ':') {
        p++;
        // An empty port, as in "HOST:/list", has length 0 and is refused by read_port.
        size_t n = std::strcspn(p, "/");
        if (!read_port(p, n, port))
            return false;
        p += n;
    }
    path->assign(p);
    while (!path->empty() && path->back() == '/')
        path->pop_back();
    // A space or control character would break the request line, and after ? or # the appended
    // route would no longer be part of the path.
    for (char c : *path)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#' || c == 0x7F)
            return false;
    return true;
}

std::string server_announce_body(const ServerAnnounceInfo& info) {
    json body = {
        {"name", info.name},
        {"port", info.port},
        {"map", info.map},
        {"game_mode", info.game_mode},
        {"players_current", info.players_current},
        {"players_max", info.players_max},
    };
    if (info.country[0])
        body["country"] = info.country;
    // The default handler throws on invalid UTF-8, and run catches nothing, so one bad byte in a
    // name would end the process.
    return body.dump(-1, ' ', false, json::error_handler_t::ignore);
}

bool server_announce_start(const char* url, double interval, const ServerAnnounceInfo& info) {
    // Assigning to a running std::thread ends the process, so an earlier announcer is stopped
    // first, which waits for its removal request.
    if (announce.thread.joinable())
        server_announce_stop();
    std::string host, path;
    int port = 0;
    if (!server_announce_parse_url(url, &host, &port, &path)) {
        log_error("cannot read the master server address \"%s\"", url);
        return false;
    }
    announce.url = url;
    announce.host = host;
    announce.port = port;
    announce.path = path;
    announce.interval = interval;
    announce.info = info;
    // Reset because an earlier stop leaves it true. No lock is needed here: starting the thread
    // makes these writes visible to it.
    announce.stopping = false;
    announce.thread = std::thread(run);
    return true;
}

// Does not wake the thread; the new info goes out with the next announcement.
void server_announce_update(const ServerAnnounceInfo& info) {
    std::lock_guard<std::mutex> guard(announce.lock);
    announce.info = info;
}

void server_announce_stop() {
    if (!announce.thread.joinable())
        return;
    {
        // Set under the lock, so that it cannot fall between the thread's test of stopping and its
        // sleep, where the wake-up would be lost. The lock is released before the join, as the
        // thread must take it again to finish.
        std::lock_guard<std::mutex> guard(announce.lock);
        announce.stopping = true;
    }
    announce.wake.notify_all();
    announce.thread.join();
}
