// news.cpp — the news tiles of the server browser, read from the service host's JSON.
#include "net/news.h"

#include <lodepng.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "core/log.h"
#include "net/json_depth.h"
#include "net/parse_job.h"

// Turns a JSON array into a linked list of tiles with decoded RGBA images, and holds the list on
// show. news_parse_start hands the bytes to a job that runs news_parse, news_parse_take collects
// the finished list, and news_replace puts it in the shared record, freeing the one before.
// Parsing touches neither that record nor the job state, so it can run beside the main thread.
News news = {nullptr, 0};

namespace {

using json = nlohmann::json;

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Leaves out untouched when the key is missing or not a string; the zeroed tile then keeps an
// empty text. The capacity must be at least 1, or capacity - 1 wraps.
void copy_string(const json& object, const char* key, char* out, size_t capacity) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return;
    const std::string& text = it->get_ref<const std::string&>();
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Clamping here keeps the caller's narrowing casts in range. A missing or non-numeric value gives
// 0 without being clamped.
double read_number(const json& object, const char* key, double low, double high) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return 0.0;
    double d = it->get<double>();
    return d < low ? low : d > high ? high : d;
}

// Decodes the Base64 PNG into the tile's pixels; a bad or oversized image leaves none, and so
// does one whose pixels would take *pixels_left below zero (what it takes is subtracted).
void decode_image(NewsTile* tile, std::string image, uint64_t* pixels_left) {
    // Decoding overwrites the string, which is why it is taken by value; only the first size bytes
    // are PNG data afterwards.
    long size = news_base64_decode(image.data(), image.size());
    if (size <= 0) {
        log_debug("news image is not Base64");
        return;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, bytes, size_t(size));
    lodepng_state_cleanup(&state);
    if (error || width > NEWS_IMAGE_SIDE_MAX || height > NEWS_IMAGE_SIDE_MAX) {
        log_debug("news image refused (%u x %u)", width, height);
        return;
    }
    // The header's size is what the decoder allocates: checked before any pixel is made.
    const uint64_t pixels_wanted = uint64_t(width) * height;
    // An exact fit passes: two 2048 x 2048 images spend the whole budget. A skipped image takes
    // nothing, so a smaller one later may still fit.
    if (pixels_wanted > *pixels_left) {
        log_debug("news image skipped (%u x %u): the news' pixel budget is spent", width, height);
        return;
    }
    unsigned char* pixels = nullptr;
    error = lodepng_decode32(&pixels, &width, &height, bytes, size_t(size));
    if (error) {
        std::free(pixels);
        log_debug("news image not decoded (%u): %s", error, lodepng_error_text(error));
        return;
    }
    // The tile owns the pixels from here; news_free releases them.
    tile->image = {width, height, pixels};
    *pixels_left -= uint64_t(width) * height;
}

struct NewsParseState {
    ParseJobHandle<NewsTile*> job;  // main thread: the parse started last, until taken
};
NewsParseState parse_state;

// Lets the parse job free a result that is never taken.
void free_tiles(NewsTile** tiles) {
    news_free(*tiles);
    *tiles = nullptr;
}

}  // namespace

long news_base64_decode(char* text, size_t length) {
    size_t out = 0;
    uint32_t bits = 0;
    int count = 0;  // characters in the current group of four
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '=')
            continue;
        int v = base64_value(text[i]);
        if (v < 0)
            return -1;
        // Each character adds six bits, so four fill three bytes: "TWFu" gives 19, 22, 5, 46 and
        // decodes to "Man".
        bits = (bits << 6) | uint32_t(v);
        if (++count == 4) {
            // out stays three bytes behind i, so the write never overtakes the read.
            text[out++] = char(bits >> 16);
            text[out++] = char(bits >> 8);
            text[out++] = char(bits);
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries six bits, too few for a byte.
    if (count == 1)
        return -1;
    // Two characters hold 12 bits, the low four being padding: "TQ==" gives 1232, and 1232 >> 4 is
    // 77, "M".
    if (count == 2) {
        text[out++] = char(bits >> 4);
    } else if (count == 3) {
        text[out++] = char(bits >> 10);
        text[out++] = char(bits >> 2);
    }
    return long(out);
}

NewsTile* news_parse(const char* text, size_t size) {
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    if (!json_depth_within(text, size, NET_JSON_DEPTH_MAX)) {
        log_warn("news refused: nested deeper than %d", NET_JSON_DEPTH_MAX);
        return nullptr;
    }
    // With exceptions turned off, malformed text comes back as a discarded value.
    json root = json::parse(text, text + size, nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        log_debug("news are not a JSON array");
        return nullptr;
    }
    uint64_t pixels_left = NEWS_PIXELS_MAX;
    NewsTile* head = nullptr;
    // tail points at the link to fill next, so tiles keep the array's order and the first needs no
    // special case.
    NewsTile** tail = &head;
    int count = 0;
    for (const json& element : root) {
        // Compared before the increment: the 65th element ends the loop with 64 tiles kept.
        if (count++ == NEWS_TILES_MAX) {
            log_warn("news: only the first %d tiles are shown", NEWS_TILES_MAX);
            break;
        }
        // Zeroed memory makes the tile valid at once: no image, empty texts, end of list.
        NewsTile* tile = static_cast<NewsTile*>(std::calloc(1, sizeof(NewsTile)));
        if (!tile)
            FATAL_ALLOC("news tile");
        *tail = tile;
        tail = &tile->next;
        // The tile is already linked, so such an element still shows as an empty tile and counts
        // towards the limit.
        if (!element.is_object())
            continue;
        copy_string(element, "caption", tile->caption, sizeof tile->caption);
        copy_string(element, "url", tile->url, sizeof tile->url);
        tile->tilesize = float(read_number(element, "tilesize", -FLT_MAX, FLT_MAX));
        // A colour may be written signed or as an unsigned 32-bit value.
        tile->color = int32_t(uint32_t(int64_t(read_number(element, "color", -2147483648.0,
                                                           4294967295.0))));
        auto image = element.find("image");
        if (image != element.end() && image->is_string() && !image->get_ref<const std::string&>().empty())
            decode_image(tile, image->get<std::string>(), &pixels_left);
    }
    return head;
}

void news_free(NewsTile* tiles) {
    while (tiles) {
        // Read before the tile that holds it is freed.
        NewsTile* next = tiles->next;
        std::free(tiles->image.pixels);
        std::free(tiles);
        tiles = next;
    }
}

// The list passed in must not be the one on show, which is freed first; null clears the news.
void news_replace(NewsTile* tiles) {
    news_free(news.tiles);
    news.tiles = tiles;
    news.serial++;
}

void news_parse_start(const char* text, size_t size) {
    parse_job_start(&parse_state.job, text, size, news_parse, free_tiles);
}

bool news_parse_take(NewsTile** tiles) {
    return parse_job_take(&parse_state.job, tiles);
}
