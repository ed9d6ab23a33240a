// server_options.cpp — parsing of the server's command line.
#include "server_options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/color.h"
#include "core/text.h"
#include "net/packet.h"
#include "server_announce.h"
#include "server_game.h"
#include "server_limits.h"

namespace {

// Takes the whole string as a decimal number within low..high, both ends included. out is written
// only on success, so a refused value leaves what the caller put there.
bool number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The empty string needs its own test: strtol gives 0 for it with end at the terminator, which
    // would pass wherever low is 0. *end refuses trailing text, as in "12x".
    if (!*text || *end || v < low || v > high)
        return false;
    *out = v;
    return true;
}

// "R,G,B" of bytes.
bool rgb(const char* text, uint32_t* out) {
    int c[3];
    // Catches anything after the third number: "1,2,3" converts three items and passes, "1,2,3x"
    // converts four and "1,2" two, so both fail.
    char tail;
    if (std::sscanf(text, "%d,%d,%d%c", &c[0], &c[1], &c[2], &tail) != 3)
        return false;
    // Checked before the casts below, which would otherwise wrap 256 to 0.
    for (int v : c)
        if (v < 0 || v > 255)
            return false;
    *out = color_rgb(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    return true;
}

// Seconds above 0 and up to an hour, fractions allowed.
bool seconds(const char* text, double* out) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // The range is written as a negated "inside" test so that "nan", which strtod accepts, is
    // refused too: every comparison with it is false.
    if (!*text || *end || !(v > 0.0 && v <= 3600.0))
        return false;
    *out = v;
    return true;
}

}  // namespace

bool server_parse_rgb(const char* text, uint32_t* out) { return rgb(text, out); }

// Resets out, fills the defaults and applies the arguments left to right, so a repeated option's
// last value wins. error is written only when the result is false, and out may then be partly
// filled or hold the refused value's leftovers, so it must not be used.
bool server_options_parse(int argc, const char* const* argv, ServerOptions* out, char* error, size_t cap) {
    *out = ServerOptions{};
    // Fields not set in this block keep the zero from the reset, which is their default: no bots,
    // no map rate limit, no time limit, and empty map path, master and country.
    out->port = 32887;
    std::snprintf(out->bind, sizeof out->bind, "127.0.0.1");
    std::snprintf(out->name, sizeof out->name, "Delvora server");
    out->protocol = 3;
    out->max_players = 32;
    out->mode = PACKET_MODE_CTF;
    out->seed = 1;
    out->capture_limit = SERVER_DEFAULT_CAPTURE_LIMIT;
    out->fog_color = color_rgb(0x80, 0xA8, 0xD8);
    out->per_address = SERVER_PER_ADDRESS_DEFAULT;
    out->load_deadline = SERVER_LOAD_DEADLINE;
    out->silence = SERVER_SILENCE_LIMIT;
    out->announce_interval = 30.0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // Parsing goes on after a help request, so a bad argument later in the line still makes
        // the call fail, with help already set.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            out->help = true;
            continue;
        }
        // Options without a value must be handled before the test for a following argument, or
        // "--balance" at the end of the line would be refused. The letter after the two dashes
        // tells the pair apart.
        if (std::strcmp(arg, "--balance") == 0 || std::strcmp(arg, "--friendly-fire") == 0) {
            (arg[2] == 'b' ? out->balance : out->friendly_fire) = true;
            continue;
        }
        // A known option lacking its value and an unknown last word both end here, hence the
        // wording of the message.
        if (i + 1 >= argc) {
            std::snprintf(error, cap, "unknown or incomplete argument '%s'", arg);
            return false;
        }
        // The next argument is taken as the value whatever it looks like: "--name --balance" names
        // the server "--balance" and leaves balancing off.
        const char* value = argv[++i];
        // Stays 0 when number() refuses; the branches store it regardless, since the test after
        // the chain then fails the call.
        long v = 0;
        bool ok = true;
        if (std::strcmp(arg, "--port") == 0) {
            ok = number(value, 1, 65535, &v);
            out->port = int(v);
        } else if (std::strcmp(arg, "--bind") == 0) {
            // Strictly less leaves room for the terminator: 63 characters fit in the 64 bytes. An
            // address that is too long is refused, not cut as a name is.
            ok = std::strlen(value) < sizeof out->bind;
            text_copy(out->bind, value);
        } else if (std::strcmp(arg, "--map") == 0) {
            ok = std::strlen(value) < sizeof out->map_path;
            text_copy(out->map_path, value);
        } else if (std::strcmp(arg, "--name") == 0) {
            text_copy(out->name, value);  // longer names are cut
        } else if (std::strcmp(arg, "--protocol") == 0) {
            ok = number(value, 3, 4, &v);
            out->protocol = int(v);
        } else if (std::strcmp(arg, "--max-players") == 0) {
            ok = number(value, 1, SERVER_MAX_SLOTS, &v);
            out->max_players = int(v);
        } else if (std::strcmp(arg, "--mode") == 0) {
            ok = std::strcmp(value, "ctf") == 0 || std::strcmp(value, "tc") == 0;
            // Anything but "tc" selects capture the flag here, but only "ctf" gets past ok.
            out->mode = std::strcmp(value, "tc") == 0 ? PACKET_MODE_TC : PACKET_MODE_CTF;
        } else if (std::strcmp(arg, "--bots") == 0) {
            ok = number(value, 0, SERVER_MAX_SLOTS, &v);
            out->bots = int(v);
        } else if (std::strcmp(arg, "--map-rate") == 0) {
            ok = number(value, 0, 0x7FFFFFFF, &v);
            out->map_rate = uint32_t(v);
        } else if (std::strcmp(arg, "--caps") == 0) {
            ok = number(value, 1, 255, &v);
            out->capture_limit = int(v);
        } else if (std::strcmp(arg, "--fog") == 0) {
            ok = rgb(value, &out->fog_color);
        } else if (std::strcmp(arg, "--time-limit") == 0) {
            ok = number(value, 0, 24 * 60, &v);
            // Given in minutes, kept in seconds: 90 becomes 5400, and 0 stays 0 for no limit.
            out->time_limit = int(v) * 60;
        } else if (std::strcmp(arg, "--per-address") == 0) {
            ok = number(value, 1, SERVER_MAX_SLOTS, &v);
            out->per_address = int(v);
        } else if (std::strcmp(arg, "--load-deadline") == 0) {
            ok = seconds(value, &out->load_deadline);
        } else if (std::strcmp(arg, "--silence") == 0) {
            ok = seconds(value, &out->silence);
        } else if (std::strcmp(arg, "--master") == 0) {
            // The parsed parts are dropped: the call only checks the URL, and the text itself is
            // what is kept.
            std::string host, path;
            int port = 0;
            ok = std::strlen(value) < sizeof out->master && server_announce_parse_url(value, &host, &port, &path);
            text_copy(out->master, value);
        } else if (std::strcmp(arg, "--announce-interval") == 0) {
            char* end = nullptr;
            double seconds = std::strtod(value, &end);
            // Has its own range because the shortest interval is 0.1 s, where the seconds() helper
            // takes anything above 0. The local variable hides that helper in this branch.
            ok = *value && !*end && seconds >= 0.1 && seconds <= 3600.0;
            out->announce_interval = seconds;
        } else if (std::strcmp(arg, "--country") == 0) {
            // The length test comes first so that both letters exist when read. The casts matter
            // because isalpha is undefined for negative char values.
            ok = std::strlen(value) == 2 && std::isalpha(static_cast<unsigned char>(value[0])) &&
                 std::isalpha(static_cast<unsigned char>(value[1]));
            // With ok false the loop does not run, so a shorter value is never read past its end.
            // The third byte keeps its zero from the reset and ends the string: "de" is stored as
            // "DE".
            for (int k = 0; k < 2 && ok; k++)
                out->country[k] = char(std::toupper(static_cast<unsigned char>(value[k])));
        } else if (std::strcmp(arg, "--seed") == 0) {
            ok = number(value, 0, 0x7FFFFFFF, &v);
            out->seed = uint32_t(v);
        } else {
            std::snprintf(error, cap, "unknown argument '%s'", arg);
            return false;
        }
        // The one place where a refused value is reported; a new branch only has to set ok.
        if (!ok) {
            std::snprintf(error, cap, "bad value '%s' for %s", value, arg);
            return false;
        }
    }
    return true;
}

// The four constants at the end must stay in the order of the %d and %g marks. The other defaults
// are plain text here and have to be changed together with those in server_options_parse.
void server_options_usage(FILE* to) {
    std::fprintf(to,
                 "usage: delvora-server [options]\n"
                 "  --port N          game port (default 32887)\n"
                 "  --bind ADDRESS    address to listen on (default 127.0.0.1)\n"
                 "  --map FILE.vxl    map to serve (default: a generated island)\n"
                 "  --seed N          seed of the generated island (default 1)\n"
                 "  --name TEXT       server name in LAN announcements\n"
                 "  --protocol 3|4    protocol version clients must connect with (default 3)\n"
                 "  --max-players N   1 to %d (default 32)\n"
                 "  --mode ctf|tc     capture the flag or territory control (default ctf)\n"
                 "  --bots N          server-side players that play (default 0)\n"
                 "  --map-rate BYTES  compressed map bytes a second to each loading client\n"
                 "                    (default 0: unlimited)\n"
                 "  --caps N          captures that win a round of ctf, 1-255 (default 10)\n"
                 "  --fog R,G,B       the fog and sky colour (default 128,168,216)\n"
                 "  --balance         a join to the fuller team is moved to the other\n"
                 "  --friendly-fire   hits on team mates count\n"
                 "  --time-limit MIN  minutes a round lasts (default 0: until a team wins)\n"
                 "  --per-address N   connections one address may hold (default %d)\n"
                 "  --load-deadline S seconds from the map start until a client is in the game\n"
                 "                    (default %g, plus what --map-rate makes the transfer last)\n"
                 "  --silence S       seconds a client may send nothing before its slot is\n"
                 "                    freed (default %g)\n"
                 "  --master URL      announce this server to a master server, http://HOST[:PORT]\n"
                 "                    (or HOST[:PORT], port 32886): at start, every 30 s, and a\n"
                 "                    removal at shutdown\n"
                 "  --country CC      the two-letter country the master lists (default none)\n"
                 "console commands on standard input:\n"
                 "  say TEXT, kick ID REASON, block ACTION X Y Z (0 build, 1 destroy, 2 column,\n"
                 "  3 cube), map FILE.vxl, hp ID VALUE [X Y Z] (health 1-100, told to the player\n"
                 "  as a hit from map position x, y; default its own), move ID X Y Z (a living\n"
                 "  player to a map position), list (health, score, ping),\n"
                 "  caps N, time, balance on|off, friendlyfire on|off, fog R,G,B, restart, quit\n",
                 SERVER_MAX_SLOTS, SERVER_PER_ADDRESS_DEFAULT, SERVER_LOAD_DEADLINE, SERVER_SILENCE_LIMIT);
}
