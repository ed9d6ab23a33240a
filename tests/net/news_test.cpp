// news_test.cpp — the news tiles: Base64 decoding and the news JSON with its images.
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <string>

#include "common/wait.h"
#include "net/json_depth.h"
#include "net/news.h"

namespace {

// Checks the path from news JSON to a linked list of tiles: Base64 decoding in place, the parse
// with its limits on text, tiles, pixels and nesting, and the same parse on a worker. Documents
// are built in memory, with pictures encoded by png_base64 and spliced in as text. The tests walk
// the resulting list through next and release it with news_free. The worker's functions take no
// handle, so their state lasts between calls and the worker test has to begin with no parse
// started.
TEST(NewsBase64, DecodesInPlace) {
    struct {
        const char* text;
        long size;
        const char* bytes;
    } cases[] = {
        {"TWFu", 3, "Man"},     {"TWE=", 2, "Ma"},  {"TWE", 2, "Ma"},   {"TQ==", 1, "M"},
        {"", 0, ""},            {"+/+/", 3, "\xfb\xff\xbf"},
        {"T=W=F=u", 3, "Man"},  // "=" is skipped wherever it stands
        {"T", -1, nullptr},     // a single dangling character holds no byte
        {"TW u", -1, nullptr},  {"TW-_", -1, nullptr},  // URL-safe alphabet is not RFC 4648 base
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        long size = news_base64_decode(text.data(), text.size());
        ASSERT_EQ(size, c.size);
        if (size > 0) {
            EXPECT_EQ(text.substr(0, size_t(size)), c.bytes);
        }
    }
}

// Packs three bytes into the low 24 bits of v and emits them as four 6-bit alphabet indexes, with
// "=" where the input ran out. For "Ma", v is 0x4D6100, the indexes are 19, 22 and 4, and the
// result is "TWE=". Empty input gives an empty string.
std::string base64(const unsigned char* bytes, size_t size) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < size)
            v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < size)
            v |= bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < size ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string png_base64(unsigned width, unsigned height) {
    // Four bytes per pixel, all equal, so a test can check any channel of any pixel against 0x7f.
    // The size_t cast comes first so that the product is not computed in unsigned.
    std::string pixels(size_t(width) * height * 4, '\x7f');
    unsigned char* png = nullptr;
    size_t size = 0;
    lodepng_encode32(&png, &size, reinterpret_cast<const unsigned char*>(pixels.data()), width,
                     height);
    std::string text = base64(png, size);
    // lodepng allocates its output with malloc by default, hence free and not delete.
    std::free(png);
    return text;
}

int count(const NewsTile* tiles) {
    int n = 0;
    // A null list counts as 0, so a refused document can be counted too.
    for (; tiles; tiles = tiles->next)
        n++;
    return n;
}

TEST(NewsParse, TilesInArrayOrderWithTheirImages) {
    // The document opens with a UTF-8 byte order mark, which the parser has to step over before
    // the array.
    std::string json = "\xEF\xBB\xBF[{\"caption\":\"With picture\",\"url\":\"http://127.0.0.1/a\","
                       "\"tilesize\":1.5,\"color\":16711680,\"image\":\"" +
                       png_base64(3, 2) +
                       "\"},"
                       "{\"caption\":\"No picture\",\"color\":4294967295},"
                       "{\"caption\":\"Bad picture\",\"image\":\"****\"},"
                       "{\"caption\":\"Not a PNG\",\"image\":\"TWFu\"},"
                       "{\"caption\":\"Too large\",\"image\":\"" + png_base64(2049, 1) + "\"},"
                       "{\"caption\":5,\"url\":[],\"tilesize\":\"2\",\"color\":1e300,\"image\":3},"
                       "\"not an object\"]";
    NewsTile* tiles = news_parse(json.data(), json.size());
    // Six objects and one bare string make seven: an element that is no object still takes its
    // place as an empty tile. The assertion stops the test here because the walk below follows
    // next without null checks.
    ASSERT_EQ(count(tiles), 7);
    const NewsTile* t = tiles;
    EXPECT_STREQ(t->caption, "With picture");
    EXPECT_STREQ(t->url, "http://127.0.0.1/a");
    EXPECT_FLOAT_EQ(t->tilesize, 1.5f);
    EXPECT_EQ(t->color, 0xFF0000);
    ASSERT_TRUE(t->image.pixels);
    EXPECT_EQ(t->image.width, 3u);
    EXPECT_EQ(t->image.height, 2u);
    EXPECT_EQ(t->image.pixels[0], 0x7f);

    t = t->next;
    EXPECT_STREQ(t->caption, "No picture");
    EXPECT_EQ(t->image.pixels, nullptr);
    EXPECT_EQ(t->color, -1);  // 0xFFFFFFFF as a 32-bit value
    EXPECT_FLOAT_EQ(t->tilesize, 0.0f);
    // A picture that fails costs the tile its image, not its caption. The 2049 by 1 picture has
    // few pixels, so it is its width that rules it out; the budget test below decodes widths of
    // 2048.
    for (const char* caption : {"Bad picture", "Not a PNG", "Too large"}) {
        t = t->next;
        EXPECT_STREQ(t->caption, caption);
        EXPECT_EQ(t->image.pixels, nullptr);
    }
    t = t->next;  // every field mistyped
    EXPECT_STREQ(t->caption, "");
    EXPECT_STREQ(t->url, "");
    EXPECT_FLOAT_EQ(t->tilesize, 0.0f);
    EXPECT_EQ(t->color, int32_t(0xFFFFFFFFu));  // held to the 32-bit range
    EXPECT_EQ(t->image.pixels, nullptr);
    t = t->next;
    EXPECT_STREQ(t->caption, "");
    news_free(tiles);
}

TEST(NewsParse, CutsAndBounds) {
    // Both texts are longer than their fields, so the tile keeps the first 64 and 128 characters,
    // each followed by a terminator.
    std::string caption(100, 'c'), url(300, 'u');
    std::string json = "[{\"caption\":\"" + caption + "\",\"url\":\"" + url + "\"}]";
    NewsTile* tiles = news_parse(json.data(), json.size());
    ASSERT_TRUE(tiles);
    EXPECT_EQ(std::string(tiles->caption), std::string(64, 'c'));
    EXPECT_EQ(std::string(tiles->url), std::string(128, 'u'));
    news_free(tiles);

    std::string many = "[";
    // Three elements more than the limit: the surplus is dropped and the document is still
    // accepted.
    for (int i = 0; i < NEWS_TILES_MAX + 3; i++)
        many += i ? ",{}" : "{}";
    many += "]";
    tiles = news_parse(many.data(), many.size());
    EXPECT_EQ(count(tiles), NEWS_TILES_MAX);
    news_free(tiles);

    // A top-level object, text that is not JSON, an empty document and one cut off in the middle
    // all give null, with no partial list.
    for (std::string bad : {"{\"caption\":\"x\"}", "not json", "", "[{\"caption\":"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(news_parse(bad.data(), bad.size()), nullptr);
    }
}

// The budget is 8388608 pixels. "a" takes 4194304 and "b" 4192256, which leaves 2048. "c" does not
// fit and is not charged, so "d" can spend exactly those 2048 and "e" finds nothing left. The
// order of the cases therefore matters.
TEST(NewsParse, ImagesPastTheDocumentsPixelBudgetAreSkippedInOrder) {
    static_assert(NEWS_PIXELS_MAX == 2 * 2048 * 2048, "the cases below spend the budget exactly");
    struct Case {
        const char* caption;
        unsigned width, height;
        bool decoded;
    };
    const Case cases[] = {
        {"a", 2048, 2048, true},
        {"b", 2048, 2047, true},   // one row of the budget left
        {"c", 2048, 2048, false},  // would pass it
        {"d", 2048, 1, true},      // fits the row that is left
        {"e", 1, 1, false},        // nothing left
    };
    std::string json = "[";
    for (const Case& c : cases) {
        // The text holds just "[" before the first tile, so a size above 1 means a comma is due.
        json += json.size() > 1 ? "," : "";
        json += std::string("{\"caption\":\"") + c.caption + "\",\"image\":\"" + png_base64(c.width, c.height) + "\"}";
    }
    json += "]";
    NewsTile* tiles = news_parse(json.data(), json.size());
    const NewsTile* t = tiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ASSERT_TRUE(t) << "a tile whose image is skipped is still shown";
        EXPECT_STREQ(t->caption, c.caption);
        EXPECT_EQ(t->image.pixels != nullptr, c.decoded);
        t = t->next;
    }
    news_free(tiles);
}

// Brackets n deep around an empty array.
std::string nested(int n) {
    return std::string(size_t(n), '[') + std::string(size_t(n), ']');
}

// The limit is inclusive: "[]" passes with 1 and "[[]]" does not. Braces and brackets count alike,
// so an array inside two objects is 3 deep.
TEST(JsonDepth, CountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        int limit;
        bool within;
    };
    const Case cases[] = {
        {"", 0, true},
        {"[]", 1, true},
        {"[[]]", 1, false},
        {R"({"a":{"b":[1]}})", 3, true},
        {R"({"a":{"b":[1]}})", 2, false},
        {R"(["[[[[", "{{"])", 1, true},   // brackets in strings
        {R"(["\"[[", 2])", 1, true},       // an escaped quote does not end the string
        {R"(["\\", [[]]])", 1, false},     // an escaped backslash does not escape the quote
        {"[][][]", 1, true},               // siblings do not add up
        {"]]]][", 1, true},                // stray closers do not lend depth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_depth_within(c.text.data(), c.text.size(), c.limit), c.within);
    }
}

TEST(NewsParse, DocumentsNestedPastTheLimitAreRefused) {
    // The outer pair adds one level to the nested ones, which makes the depth exactly
    // NET_JSON_DEPTH_MAX.
    std::string at_limit = "[" + nested(NET_JSON_DEPTH_MAX - 1) + "]";
    NewsTile* tiles = news_parse(at_limit.data(), at_limit.size());
    EXPECT_TRUE(tiles) << "the limit itself is allowed";
    news_free(tiles);
    // The first depth is one past the limit. The second is deep enough to exhaust a typical stack
    // if the parser recursed once per level before checking.
    for (int depth : {NET_JSON_DEPTH_MAX + 1, 3 << 20}) {  // 3 Mi deep: 6 MB of brackets
        SCOPED_TRACE(depth);
        std::string deep = nested(depth);
        EXPECT_EQ(news_parse(deep.data(), deep.size()), nullptr);
    }
}

// The worker's result, once it is there.
NewsTile* take_when_done() {
    NewsTile* tiles = nullptr;
    // The return value says that a parse has finished, and tiles stays null if the document was
    // refused. Waiting on the flag and not on the pointer lets both outcomes end the wait. The
    // caller owns the list.
    EXPECT_TRUE(test_wait_until([&] { return news_parse_take(&tiles); })) << "the parse never finished";
    return tiles;
}

TEST(NewsParseWorker, HandsTheTilesOverOnceAndDropsAParseStartedBefore) {
    NewsTile* none = nullptr;
    EXPECT_FALSE(news_parse_take(&none)) << "nothing started";

    // Decoding the 512 by 512 picture gives the first parse more work, so it may well be running
    // still when the second one starts.
    const std::string first = R"([{"caption":"first","image":")" + png_base64(512, 512) + R"("}])";
    const std::string second = R"([{"caption":"second"},{"caption":"third"}])";
    news_parse_start(first.data(), first.size());
    news_parse_start(second.data(), second.size());
    NewsTile* tiles = take_when_done();
    ASSERT_TRUE(tiles);
    EXPECT_STREQ(tiles->caption, "second") << "the parse started last is the one taken";
    ASSERT_TRUE(tiles->next);
    EXPECT_STREQ(tiles->next->caption, "third");
    news_free(tiles);
    EXPECT_FALSE(news_parse_take(&tiles)) << "taken once";

    // 6 MB of brackets: the start returns at once and the worker refuses the document.
    const std::string deep = nested(3 << 20);
    news_parse_start(deep.data(), deep.size());
    // Null here means refused, not unfinished, since take_when_done separately expects the parse
    // to complete.
    EXPECT_EQ(take_when_done(), nullptr);
}

}  // namespace
