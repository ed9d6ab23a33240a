// master_http.cpp — the routes of the master server on cpp-httplib, over the list, the budget
// per address, the HELLO check and the published file.
#include "master_http.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/file.h"
#include "core/log.h"
#include "master_list.h"
#include "master_probe.h"
#include "master_publish.h"
#include "master_rate.h"

namespace {

// Worker threads: a HELLO check holds one for up to the hello time-out, and the budget per
// address keeps one sender from holding them all for long.
constexpr size_t kThreads = 8;
// Reads of the list, the version and the news: a browser asks each once on entering it.
constexpr double kReadsPerSecond = 10.0;
constexpr double kReadBurst = 40.0;
constexpr size_t kAddressesTracked = 4096;
// The operator's version and news files are sent whole; anything larger is no such file.
constexpr size_t kContentMax = 1 << 20;

struct HttpState {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    MasterOptions options;
    int port;
    std::chrono::steady_clock::time_point start;
    std::mutex lock;  // list, rates and json; never held across the HELLO check or a file write
    MasterList list;
    MasterRate writes;
    MasterRate reads;
    std::string json;      // the list as served, rebuilt on every change
    std::mutex publish_lock;  // one writer of the published file at a time
};

HttpState http;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - http.start).count();
}

// The sender's IPv4 address; false for anything else (the server listens on IPv4 only).
bool sender(const httplib::Request& req, uint32_t* host) {
    in_addr a;
    if (inet_pton(AF_INET, req.remote_addr.c_str(), &a) != 1)
        return false;
    *host = a.s_addr;
    return true;
}

void reply(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain");
}

// The list changed: the served text is rebuilt (the caller holds the lock).
void rebuild() { http.json = master_list_json(&http.list); }

// Writes the list as it is now; the text is taken under the writer's lock, so the last write
// is always of the newest list.
void publish() {
    if (!http.options.publish[0])
        return;
    std::lock_guard<std::mutex> writer(http.publish_lock);
    std::string text;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        text = http.json;
    }
    master_publish_write(http.options.publish, "serverlist.json", text.data(), text.size());
}

// Drops the expired entries, logging each (the caller holds the lock); whether any went.
bool expire(double now) {
    std::vector<MasterEntry> gone;
    if (master_list_expire(&http.list, now, &gone) == 0)
        return false;
    for (const MasterEntry& e : gone)
        log_info("%s:%d \"%s\" expired: not announced for %.0f s", master_host_text(e.host).c_str(), e.info.port,
                 e.info.name, http.options.expiry);
    rebuild();
    return true;
}

// The budget of writes; false (answered 429, logged) when the address has spent it.
bool take_write(uint32_t host, const char* what, httplib::Response& res) {
    bool ok;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        ok = master_rate_take(&http.writes, host, now_seconds());
    }
    if (!ok) {
        log_warn("refused %s from %s: too many requests", what, master_host_text(host).c_str());
        reply(res, 429, "too many requests");
    }
    return ok;
}

void on_announce(const httplib::Request& req, httplib::Response& res) {
    uint32_t host;
    if (!sender(req, &host)) {
        log_warn("refused an announcement from %s: not an IPv4 address", req.remote_addr.c_str());
        reply(res, 400, "not an IPv4 sender");
        return;
    }
    std::string from = master_host_text(host);
    if (!take_write(host, "an announcement", res))
        return;
    MasterAnnouncement info;
    char why[MASTER_WHY_MAX];
    if (!master_announce_parse(req.body.data(), req.body.size(), &info, why, sizeof why)) {
        log_warn("refused an announcement from %s: %s", from.c_str(), why);
        reply(res, 400, why);
        return;
    }
    MasterAdd room;
    bool expired;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        expired = expire(now_seconds());
        room = master_list_room(&http.list, host, info.port);
    }
    // The HELLO goes only to the sender's own address, and waits outside the lock.
    if (room == MASTER_ADDED || room == MASTER_REFRESHED) {
        if (!master_probe_hello(host, info.port, http.options.hello_timeout)) {
            log_warn("refused an announcement from %s: port %d does not answer HELLO", from.c_str(), info.port);
            reply(res, 403, "no answer to HELLO on port " + std::to_string(info.port));
            if (expired)
                publish();
            return;
        }
        std::lock_guard<std::mutex> guard(http.lock);
        room = master_list_add(&http.list, host, info, now_seconds());
        if (room == MASTER_ADDED || room == MASTER_REFRESHED)
            rebuild();
    }
    bool changed = expired;
    switch (room) {
    case MASTER_ADDED:
        log_info("listed %s:%d \"%s\" (%s, %s, %d/%d)", from.c_str(), info.port, info.name, info.map, info.game_mode,
                 info.players_current, info.players_max);
        reply(res, 200, "listed");
        changed = true;
        break;
    case MASTER_REFRESHED:
        log_debug("refreshed %s:%d \"%s\"", from.c_str(), info.port, info.name);
        reply(res, 200, "refreshed");
        changed = true;
        break;
    case MASTER_ADDRESS_FULL:
        log_warn("refused an announcement from %s: the address lists %d servers already", from.c_str(),
                 http.options.per_address);
        reply(res, 403, "too many servers on this address");
        break;
    case MASTER_LIST_FULL:
        log_warn("refused an announcement from %s: the list is full (%d servers)", from.c_str(),
                 http.options.max_servers);
        reply(res, 503, "the list is full");
        break;
    }
    if (changed)
        publish();
}

void on_remove(const httplib::Request& req, httplib::Response& res) {
    uint32_t host;
    if (!sender(req, &host)) {
        reply(res, 400, "not an IPv4 sender");
        return;
    }
    std::string from = master_host_text(host);
    if (!take_write(host, "a removal", res))
        return;
    int port = 0;
    char why[MASTER_WHY_MAX];
    if (!master_remove_parse(req.body.data(), req.body.size(), &port, why, sizeof why)) {
        log_warn("refused a removal from %s: %s", from.c_str(), why);
        reply(res, 400, why);
        return;
    }
    bool removed;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        removed = master_list_remove(&http.list, host, port);
        if (removed)
            rebuild();
    }
    if (!removed) {
        reply(res, 404, "not listed");
        return;
    }
    log_info("removed %s:%d at its server's request", from.c_str(), port);
    reply(res, 200, "removed");
    publish();
}

// The budget of reads; false (answered 429, logged) when the address has spent it.
bool take_read(const httplib::Request& req, httplib::Response& res) {
    uint32_t host = 0;
    bool ok = sender(req, &host);
    if (ok) {
        std::lock_guard<std::mutex> guard(http.lock);
        ok = master_rate_take(&http.reads, host, now_seconds());
    }
    if (!ok) {
        log_warn("refused a read of %s from %s: too many requests", req.path.c_str(), req.remote_addr.c_str());
        reply(res, 429, "too many requests");
    }
    return ok;
}

void on_list(const httplib::Request& req, httplib::Response& res) {
    if (!take_read(req, res))
        return;
    bool changed;
    std::string text;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        changed = expire(now_seconds());
        text = http.json;
    }
    res.set_content(text, "application/json");
    if (changed)
        publish();
}

// A file of the content folder, or 404.
void serve_file(const httplib::Request& req, httplib::Response& res, const char* name, const char* type) {
    if (!take_read(req, res))
        return;
    if (!http.options.content[0]) {
        reply(res, 404, "not found");
        return;
    }
    std::string path = std::string(http.options.content) + "/" + name;
    size_t size = 0;
    char* data = file_try_load(path.c_str(), &size);
    if (!data || size > kContentMax) {
        std::free(data);
        log_debug("no %s to serve for %s", path.c_str(), req.path.c_str());
        reply(res, 404, "not found");
        return;
    }
    res.set_content(data, size, type);
    std::free(data);
}

// Requests refused before any route ran (the body over its limit) get their line here.
void on_logged(const httplib::Request& req, const httplib::Response& res) {
    if (res.status == 413)
        log_warn("refused %s %s from %s: the body is over %zu bytes", req.method.c_str(), req.path.c_str(),
                 req.remote_addr.c_str(), MASTER_BODY_MAX);
    else if (res.status == 404 || res.status == 405)
        log_debug("%s %s from %s: %d", req.method.c_str(), req.path.c_str(), req.remote_addr.c_str(), res.status);
}

}  // namespace

bool master_http_start(const MasterOptions* options) {
    http.options = *options;
    http.start = std::chrono::steady_clock::now();
    http.list = MasterList{{}, {options->per_address, options->max_servers, options->expiry}};
    http.writes = MasterRate{options->rate / 60.0, double(options->burst), kAddressesTracked, {}};
    http.reads = MasterRate{kReadsPerSecond, kReadBurst, kAddressesTracked, {}};
    rebuild();

    http.server = std::make_unique<httplib::Server>();
    httplib::Server& s = *http.server;
    s.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    s.set_payload_max_length(MASTER_BODY_MAX);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(2);
    s.set_logger(on_logged);
    s.Post("/announce", on_announce);
    s.Post("/remove", on_remove);
    s.Get("/serverlist.json", on_list);
    s.Get("/qz/version/", [](const httplib::Request& req, httplib::Response& res) {
        serve_file(req, res, "version", "text/plain");
    });
    s.Get("/qz/news/", [](const httplib::Request& req, httplib::Response& res) {
        serve_file(req, res, "news.json", "application/json");
    });

    bool bound;
    if (options->port == 0) {
        http.port = s.bind_to_any_port(options->bind);
        bound = http.port > 0;
    } else {
        http.port = options->port;
        bound = s.bind_to_port(options->bind, options->port);
    }
    if (!bound) {
        log_error("cannot listen on %s:%d", options->bind, options->port);
        http.server.reset();
        return false;
    }
    http.thread = std::thread([] { http.server->listen_after_bind(); });
    // stop() only ends a server that runs: it must not come before the thread has started.
    while (!http.server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    publish();
    log_info("master server on http://%s:%d/", options->bind, http.port);
    return true;
}

int master_http_port() { return http.port; }

void master_http_sweep() {
    bool changed;
    {
        std::lock_guard<std::mutex> guard(http.lock);
        changed = expire(now_seconds());
    }
    if (changed)
        publish();
}

void master_http_stop() {
    if (!http.server)
        return;
    http.server->stop();
    if (http.thread.joinable())
        http.thread.join();
    http.server.reset();
    std::lock_guard<std::mutex> guard(http.lock);
    http.list.entries.clear();
    http.writes.buckets.clear();
    http.reads.buckets.clear();
    http.json.clear();
}
