// master_options.cpp — parsing of the master server's command line.
#include "master_options.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "core/text.h"

namespace {

// The whole text must be a number: "80x" leaves end at the x and is refused, and an empty text
// fails the first test. On overflow strtol returns the limit of long, which the range check then
// refuses for the ranges used here. out is written only on success.
bool integer(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// The range test is negated as a whole because strtod accepts "nan": every comparison with it is
// false, so it is refused, where v < low || v > high would let it through.
bool seconds(const char* text, double low, double high, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= low && v <= high))
        return false;
    *out = v;
    return true;
}

}  // namespace

bool master_options_parse(int argc, const char* const* argv, MasterOptions* out, char* error, size_t cap) {
    *out = MasterOptions{};
    // Defaults go in before the loop, so an argument simply overwrites its field and the last one
    // wins when it is repeated.
    out->port = 32886;
    text_copy(out->bind, "127.0.0.1");
    out->expiry = 75.0;
    out->hello_timeout = 2.0;
    out->rate = 30.0;
    out->burst = 16;
    out->per_address = 8;
    out->max_servers = 1024;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Handled before the check for a following value, since help takes none. Parsing goes on,
        // so a bad argument after it still fails.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            out->help = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::snprintf(error, cap, "unknown or incomplete argument '%s'", arg);
            return false;
        }
        // Whatever follows an option is taken as its value, even another option: "--port --bind"
        // ends as a bad value for --port.
        const char* value = argv[++i];
        long v = 0;
        bool ok = true;
        if (std::strcmp(arg, "--port") == 0) {
            ok = integer(value, 1, 65535, &v);
            out->port = int(v);
        } else if (std::strcmp(arg, "--bind") == 0) {
            in_addr a;
            // inet_pton takes only dotted numeric addresses, so a host name such as "localhost" is
            // refused.
            ok = std::strlen(value) < sizeof out->bind && inet_pton(AF_INET, value, &a) == 1;
            text_copy(out->bind, value);
        } else if (std::strcmp(arg, "--content") == 0 || std::strcmp(arg, "--publish") == 0) {
            // The third character tells the two options apart, c for content and p for publish.
            // Both fields hold 512 bytes, so one sizeof serves for both.
            char* dir = arg[2] == 'c' ? out->content : out->publish;
            // An empty directory is refused because an empty field already means that the option
            // was not given.
            ok = value[0] && std::strlen(value) < sizeof out->content;
            text_copy(dir, sizeof out->content, value);
        } else if (std::strcmp(arg, "--expiry") == 0) {
            ok = seconds(value, 1.0, 86400.0, &out->expiry);
        } else if (std::strcmp(arg, "--hello-timeout") == 0) {
            ok = seconds(value, 0.05, 30.0, &out->hello_timeout);
        } else if (std::strcmp(arg, "--rate") == 0) {
            ok = seconds(value, 0.1, 60000.0, &out->rate);
        } else if (std::strcmp(arg, "--burst") == 0) {
            ok = integer(value, 1, 10000, &v);
            out->burst = int(v);
        } else if (std::strcmp(arg, "--per-address") == 0) {
            ok = integer(value, 1, 65535, &v);
            out->per_address = int(v);
        } else if (std::strcmp(arg, "--max-servers") == 0) {
            ok = integer(value, 1, 1000000, &v);
            out->max_servers = int(v);
        } else {
            std::snprintf(error, cap, "unknown argument '%s'", arg);
            return false;
        }
        // Every branch reports through ok, so this is the one place that words a bad value. A
        // field may already hold the refused value by then, so out counts only when true is
        // returned.
        if (!ok) {
            std::snprintf(error, cap, "bad value '%s' for %s", value, arg);
            return false;
        }
    }
    return true;
}

// The defaults quoted in this text are typed by hand and must be changed together with those in
// master_options_parse.
void master_options_usage(FILE* to) {
    std::fprintf(to,
                 "usage: delvora-master [options]\n"
                 "  --port N            HTTP port (default 32886)\n"
                 "  --bind ADDRESS      IPv4 address to listen on (default 127.0.0.1)\n"
                 "  --content DIR       serves DIR/version as /qz/version/ and DIR/news.json as /qz/news/\n"
                 "  --publish DIR       writes DIR/serverlist.json after every change of the list\n"
                 "  --expiry SECONDS    a server not announced for this long is dropped (default 75)\n"
                 "  --hello-timeout S   how long a new announcement's HELLO check waits (default 2)\n"
                 "  --rate N            announcements and removals one address may send a minute (default 30)\n"
                 "  --burst N           of them at once (default 16)\n"
                 "  --per-address N     servers one address may list (default 8)\n"
                 "  --max-servers N     servers listed in all (default 1024)\n"
                 "routes: POST /announce, POST /remove, GET /serverlist.json, /qz/version/, /qz/news/\n");
}
