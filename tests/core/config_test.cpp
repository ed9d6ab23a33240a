// config_test.cpp — config.ini reading and writing, the binding table and the settings-menu rows.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/log_capture.h"
#include "core/config.h"
#include "core/limits.h"

namespace {

namespace fs = std::filesystem;

// The file is read in binary mode so the \r\n line ends reach the comparisons as written. A file
// that can't be opened gives an empty string, so a missing file shows up as a failed comparison
// and not as an error here.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the content of an existing file. The stream is flushed and closed when it goes out of
// scope, so a config_load right after the call sees the whole text.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Every test runs in its own empty directory, so config.ini never lands in build/run.
class Config : public ::testing::Test {
protected:
    // The folder name joins the process id and the test's name, so test processes running side by
    // side don't share a config.ini. Removing it first clears what an earlier run with the same id
    // left. The settings are globals shared by the tests of one process, which is why the defaults
    // are set again here.
    void SetUp() override {
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("delvora_config_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        config_defaults();
        // Each test's WARNs count from nothing: the repeat limit forgets earlier tests' lines.
        log_set_repeat_limit(LOG_REPEAT_LINES, LOG_REPEAT_WINDOW_SECONDS);
    }
    // The working directory moves back before the folder is removed, so the process is not left
    // standing in a deleted directory and the next SetUp can still ask for the current path.
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }
    // The whole start-up path: config.ini on disk, then config_load.
    void load(const std::string& text) {
        // Defaults are set after writing and before loading, so a key missing from the text holds
        // its default and not a value that an earlier load in the same test left behind.
        write_file("config.ini", text);
        config_defaults();
        config_load();
    }
    // The reader alone, on a buffer that holds exactly the text (no zero byte after it).
    void parse(const std::string& text) {
        // Defaults and lists are reset on each call, so a test can parse in a loop and each case
        // starts from the same state, with entry counts from zero.
        config_defaults();
        config_reset();
        // The buffer is a heap block of just the text's size, so a reader running past the length
        // leaves the block, which a memory checker can catch; a std::string would hide it behind
        // its closing zero. Empty text still gets one byte.
        std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
        std::memcpy(exact.get(), text.data(), text.size());
        config_parse(exact.get(), text.size());
    }
    fs::path old_dir_, dir_;
};

// Gives the first binding with this name, or nullptr. The tests use the result without checking
// it, so they must pass names that exist. An empty name would match a hidden binding, since those
// all have empty names.
KeyBinding* binding_named(const char* name) {
    for (int i = 0; i < config_bindings.count; i++) {
        KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        if (std::strcmp(b->name, name) == 0)
            return b;
    }
    return nullptr;
}

// The index is not checked here, so a test first asserts the count of entries with ASSERT_EQ,
// which ends the test before a bad index is used.
const ConfigEntry& entry(int i) {
    return *list_at<ConfigEntry>(&config_entries, i);
}

// [SECTION] Client values

struct ClientCase {
    const char* line;
    // Lambdas without captures convert to this plain function pointer. Returning double lets one
    // table cover int and fractional settings, as a double holds both exactly.
    double (*get)();
    double want;
};

// Numbers are clamped to the setting's range after reading: a camera_fov of 120 becomes 100 and 10
// becomes 70. Text that is no finite number counts as 0 before the clamp, so nan ends at 70 for
// camera_fov while inf ends at 0 for mouse_sensitivity. windowed is stored inverted in fullscreen,
// with any nonzero number meaning windowed, so 7 gives fullscreen 0.
const ClientCase kClientCases[] = {
    {"camera_fov = 120", [] { return double(settings.camera_fov); }, 100.0},
    {"camera_fov = 10", [] { return double(settings.camera_fov); }, 70.0},
    {"camera_fov = 85.5", [] { return double(settings.camera_fov); }, 85.5},
    {"camera_fov = nan", [] { return double(settings.camera_fov); }, 70.0},
    {"vol = -3", [] { return double(settings.volume); }, 0},
    {"vol = 25", [] { return double(settings.volume); }, 10},
    {"vol = 7", [] { return double(settings.volume); }, 7},
    {"windowed = 0", [] { return double(settings.fullscreen); }, 1},
    {"windowed = 1", [] { return double(settings.fullscreen); }, 0},
    {"windowed = 7", [] { return double(settings.fullscreen); }, 0},
    {"windowed = no", [] { return double(settings.fullscreen); }, 1},  // no digits: 0
    {"xres = 1024px", [] { return double(settings.xres); }, 1024},     // leading digits
    {"xres = wide", [] { return double(settings.xres); }, 0},
    {"xres = 99999999999", [] { return double(settings.xres); }, INT_MAX},
    {"vsync = 144", [] { return double(settings.vsync); }, 144},
    {"show_player_arms = 1", [] { return double(settings.show_player_arms); }, 1},
    {"show_news = 0", [] { return double(settings.show_news); }, 0},
    {"mouse_sensitivity: 0.005 ; faster", [] { return double(settings.mouse_sensitivity); }, 0.005},
    {"mouse_sensitivity = inf", [] { return double(settings.mouse_sensitivity); }, 0.0},
    // keys the file never sets
    {"draw_world = 0", [] { return double(settings.draw_world); }, 1},
    {"render_distance = 5", [] { return double(settings.render_distance); }, 128.0},
};

TEST_F(Config, ClientValues) {
    for (const ClientCase& c : kClientCases) {
        parse(std::string("[client]\r\n") + c.line + "\r\n");
        // Both sides are narrowed to float because a wanted value such as 0.005 has no exact float
        // form; compared as doubles, a setting held as float would differ from it.
        EXPECT_FLOAT_EQ(float(c.get()), float(c.want)) << c.line;
    }
}

// The 30 characters given lie between two limits: the setting holds 15, while the entry that a
// later save writes from holds 31. So the setting is cut and the entry is whole.
TEST_F(Config, NameIsCutToFifteen) {
    parse("[client]\r\nname = ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r\n");
    EXPECT_STREQ(settings.name, "ABCDEFGHIJKLMNO");
    // the entry keeps what fits its 31 characters
    ASSERT_EQ(config_entries.count, 1);
    EXPECT_STREQ(entry(0).value, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

// The key names are real client keys, so what is tested is that the section decides too. The
// settings keep their defaults of 10, DEV_CLIENT and 800, yet the three lines stay in the entry
// list, from which a save writes unknown lines back.
TEST_F(Config, ClientKeysOutsideTheClientSectionChangeNothing) {
    parse("[controls]\r\nvol = 3\r\n[other]\r\nname = x\r\nxres = 5\r\n");
    EXPECT_EQ(settings.volume, 10);
    EXPECT_STREQ(settings.name, "DEV_CLIENT");
    EXPECT_EQ(settings.xres, 800);
    EXPECT_EQ(config_entries.count, 3);  // kept all the same
}

// The first three checks see the defaults. Afterwards a host is stored as written, with or without
// a port: none is added to 127.0.0.2.
TEST_F(Config, NetworkHosts) {
    EXPECT_STREQ(network_settings.master_server, "127.0.0.1:32886");
    EXPECT_STREQ(network_settings.service_host, "127.0.0.1:32886");
    EXPECT_STREQ(network_settings.lan_broadcast, "127.0.0.1");
    parse("[network]\r\nmaster_server = 127.0.0.2\r\nservice_host = localhost:8080\r\n"
          "lan_broadcast =\r\n");
    EXPECT_STREQ(network_settings.master_server, "127.0.0.2");
    EXPECT_STREQ(network_settings.service_host, "localhost:8080");
    EXPECT_STREQ(network_settings.lan_broadcast, "127.0.0.1");  // empty keeps the default
}

TEST_F(Config, MapCacheLimitIsReadFromTheNetworkSectionAndHeldToItsRange) {
    EXPECT_EQ(settings.map_cache_mib, MAP_CACHE_MIB_DEFAULT);
    struct Case { const char* value; int want; };
    const Case cases[] = {
        {"64", 64},
        {"0", 0},                             // none kept
        {"-5", 0},
        {"99999999999", MAP_CACHE_MIB_MAX},
        {"", MAP_CACHE_MIB_DEFAULT},          // an empty value keeps the default
    };
    // Since parse starts from the defaults each time, the last case shows that an empty value
    // leaves the default alone, and not that it keeps the maximum set by the case before. An
    // explicit 0 is a different thing and stays 0.
    for (const Case& c : cases) {
        parse(std::string("[network]\r\nmap_cache_mib = ") + c.value + "\r\n");
        EXPECT_EQ(settings.map_cache_mib, c.want) << c.value;
    }
    parse("[client]\r\nmap_cache_mib = 12\r\n");  // another section's key of that name
    EXPECT_EQ(settings.map_cache_mib, MAP_CACHE_MIB_DEFAULT);
}

// [SECTION] Controls overrides

TEST_F(Config, ControlOverrideBases) {
    // The prefix picks the base, as with strtol in base 0: 0x20 is 2*16 = 32, and 040 is octal,
    // 4*8 = 32. A word without digits gives 0.
    const std::pair<const char*, int> cases[] = {
        {"0x20", 32}, {"32", 32}, {"040", 32}, {"0X41", 65}, {"-1", -1}, {"space", 0},
    };
    for (const auto& [value, want] : cases) {
        // a first line moves jump off its default so the second one has to set it
        parse(std::string("[controls]\r\njump = 1\r\njump = ") + value + "\r\n");
        EXPECT_EQ(binding_named("jump")->key, want) << value;
        // An override changes the key in use but not default_key, so the default remains known
        // after a custom key was read.
        EXPECT_EQ(binding_named("jump")->default_key, 32) << value;
    }
}

TEST_F(Config, UnknownAndHiddenControlsAreIgnored) {
    // "= 7" has an empty key, the name every hidden binding has
    parse("[controls]\r\nno_such_action = 5\r\n= 7\r\nJUMP = 9\r\n[client]\r\njump = 6\r\n");
    // Hidden bindings are in this loop as well, so it would show the empty key in \"= 7\" reaching
    // one of them. JUMP leaves jump alone because names are matched with their case, and jump
    // under [client] because the section is wrong.
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        EXPECT_EQ(b->key, b->default_key) << i << " " << b->name;
    }
    // The four lines changed no binding but are kept as entries, the one with the empty key
    // included.
    EXPECT_EQ(config_entries.count, 4);
}

// [SECTION] Reader syntax

TEST_F(Config, ByteOrderMark) {
    // The three bytes are the UTF-8 mark some editors put at the start of a file. If they were
    // taken as text, the line would not begin with '[', the section would be lost and xres would
    // stay at 800.
    parse("\xEF\xBB\xBF[client]\r\nxres = 1024\r\n");
    EXPECT_EQ(settings.xres, 1024);
    ASSERT_EQ(config_entries.count, 1);
    EXPECT_STREQ(entry(0).section, "client");
}

TEST_F(Config, Syntax) {
    // Indentation means two things here. Right after a section header there is no key to continue,
    // so the indented xres line is read as a normal line. After jump, an indented line is one more
    // value for jump. A ';' starts a comment inside a value when a space stands before it, so yres
    // keeps its tail in the entry while the number stops at 700.
    parse("; a comment = 1\n"
          "# another = 2\n"
          "  \t \n"
          "[client]\n"
          "  xres   =   1024   \n"
          "yres=700;not a comment\n"
          "name = a ; comment\n"
          "[network\n"           // no ']': ignored, the section stays client
          "vsync = 60\n"
          "no separator here\n"
          "[controls] trailing\n"
          "jump = 0x20\n"
          "   0x41\n"             // continues jump
          "\n"
          "  ; indented comment\n"
          "[x]\n"
          "   orphan\n");         // no key line since the section: ignored
    EXPECT_EQ(settings.xres, 1024);
    EXPECT_EQ(settings.yres, 700);
    EXPECT_STREQ(settings.name, "a");
    EXPECT_EQ(settings.vsync, 60);
    EXPECT_EQ(binding_named("jump")->key, 65);

    // A continued value makes a second entry with the same section and key instead of lengthening
    // the first. Both are applied in order, so jump goes to 32 and then to 0x41 = 65. vsync is
    // listed under client because the header without ']' changed nothing.
    const char* want[][3] = {
        {"client", "xres", "1024"},      {"client", "yres", "700;not a comment"},
        {"client", "name", "a"},         {"client", "vsync", "60"},
        {"controls", "jump", "0x20"},    {"controls", "jump", "0x41"},
    };
    ASSERT_EQ(config_entries.count, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(entry(i).section, want[i][0]) << i;
        EXPECT_STREQ(entry(i).key, want[i][1]) << i;
        EXPECT_STREQ(entry(i).value, want[i][2]) << i;
    }
}

TEST_F(Config, LongTextIsCut) {
    std::string section(60, 's');
    std::string key(40, 'k');
    std::string value(40, 'v');
    // Section, key and value are each longer than the 31 characters an entry holds. Each is cut on
    // its own, and the line still counts as one entry.
    parse("[" + section + "]\n" + key + " = " + value + "\n");
    ASSERT_EQ(config_entries.count, 1);
    EXPECT_EQ(entry(0).section, section.substr(0, 31));
    EXPECT_EQ(entry(0).key, key.substr(0, 31));
    EXPECT_EQ(entry(0).value, value.substr(0, 31));
}

TEST_F(Config, LinesArePiecesOf199) {
    // a comment of exactly 199 characters ends its piece, so what follows is a line of its own
    std::string comment = ";" + std::string(198, 'c');
    // The ';' and 198 letters make 199 characters, so the first piece is the comment alone and the
    // second is \"xres=1234\", which is read as a setting.
    parse("[client]\n" + comment + "xres=1234\n");
    EXPECT_EQ(settings.xres, 1234);
    // one character less and the next piece starts inside the key
    parse("[client]\n" + comment.substr(0, 198) + "xres=1234\n");
    EXPECT_EQ(settings.xres, 800);
    ASSERT_EQ(config_entries.count, 1);
    EXPECT_STREQ(entry(0).key, "res");

    // a huge line neither crashes nor loses the lines after it
    parse("[client]\nname = " + std::string(100000, 'n') + "\nyres = 768\n");
    EXPECT_STREQ(settings.name, "nnnnnnnnnnnnnnn");
    EXPECT_EQ(settings.yres, 768);
}

TEST_F(Config, StopsAtLengthAndSurvivesBinary) {
    // the buffer ends in the middle of the value (parse() copies it without a zero byte)
    parse("[client]\nxres = 12345");
    EXPECT_EQ(settings.xres, 12345);
    std::string text = "[client]\nxres = 12345";
    config_defaults();
    config_reset();
    // The buffer still holds \"345\" behind the given length. Reading 12 shows that the length
    // ends the text, not the zero byte that follows the string.
    config_parse(text.data(), text.size() - 3);
    EXPECT_EQ(settings.xres, 12);

    // The length 39 must be given and must match the literal: without it the string would end at
    // the zero byte inside the name line. Whoever edits the text has to count again.
    std::string binary("[client]\nname = ab\0cd\n\xff\xfe\x01=\x80\nyres = 768\n", 39);
    parse(binary);
    EXPECT_STREQ(settings.name, "ab");
    EXPECT_EQ(settings.yres, 768);
    // The three entries are name, the key made of control and high bytes, and yres. The \"cd\"
    // behind the zero byte is dropped with the rest of its line and makes no entry.
    ASSERT_EQ(config_entries.count, 3);
    EXPECT_STREQ(entry(1).key, "\xff\xfe\x01");
}

// Many entries must neither be dropped nor damage one another as the list grows. The last of them
// checks position and value, 9999 * 3 = 29997, and the xres line after them, entry 10001, shows
// that settings are still applied.
TEST_F(Config, TenThousandEntries) {
    std::string text = "[many]\r\n";
    for (int i = 0; i < 10000; i++)
        text += "key" + std::to_string(i) + " = " + std::to_string(i * 3) + "\r\n";
    text += "[client]\r\nxres = 1000\r\n";
    parse(text);
    ASSERT_EQ(config_entries.count, 10001);
    EXPECT_STREQ(entry(9999).key, "key9999");
    EXPECT_STREQ(entry(9999).value, "29997");
    EXPECT_EQ(settings.xres, 1000);
}

// [SECTION] Writing

// Written out from the binding table: named bindings in category, then display order.
const char kControlsSection[] =
    "\r\n[controls]\r\n"
    "cube_color_down                = 264\r\n"
    "cube_color_left                = 263\r\n"
    "cube_color_right               = 262\r\n"
    "cube_color_up                  = 265\r\n"
    "cube_color_sample              = 69\r\n"
    "chat_global                    = 84\r\n"
    "chat_command                   = 47\r\n"
    "fullscreen                     = 300\r\n"
    "hide_hud                       = 295\r\n"
    "quit_game                      = 256\r\n"
    "save_map                       = 298\r\n"
    "screenshot                     = 294\r\n"
    "change_team                    = 44\r\n"
    "volume_down                    = 333\r\n"
    "volume_up                      = 334\r\n"
    "view_map                       = 77\r\n"
    "network_stats                  = 301\r\n"
    "view_score                     = 258\r\n"
    "move_backward                  = 83\r\n"
    "crouch                         = 341\r\n"
    "move_forward                   = 87\r\n"
    "jump                           = 32\r\n"
    "move_left                      = 65\r\n"
    "move_right                     = 68\r\n"
    "sneak                          = 86\r\n"
    "sprint                         = 340\r\n"
    "change_weapon                  = 46\r\n"
    "last_tool                      = 81\r\n"
    "reload                         = 82\r\n"
    "tool_block                     = 50\r\n"
    "tool_grenade                   = 52\r\n"
    "tool_gun                       = 51\r\n"
    "tool_spade                     = 49\r\n";

TEST_F(Config, SaveOfANameOnlyFile) {
    // The last line has no line end and must be read all the same. Keys missing from the file are
    // then added to the save with their current values.
    load("[client]\r\nname = x");
    config_save();
    // Keys are padded to 30 characters, and an empty line goes before each section. Of [network]
    // only map_cache_mib is added; the host names are not written when the file did not have them.
    std::string want = std::string(
                           "\r\n[client]\r\n"
                           "name                           = x\r\n"
                           "xres                           = 800\r\n"
                           "yres                           = 600\r\n"
                           "windowed                       = 1\r\n"
                           "multisamples                   = 0\r\n"
                           "greedy_meshing                 = 0\r\n"
                           "vsync                          = 0\r\n"
                           "mouse_sensitivity              = 5.000000\r\n"
                           "show_news                      = 1\r\n"
                           "vol                            = 10\r\n"
                           "show_fps                       = 0\r\n"
                           "voxlap_models                  = 0\r\n"
                           "force_displaylist              = 0\r\n"
                           "inverty                        = 0\r\n"
                           "smooth_fog                     = 0\r\n"
                           "ambient_occlusion              = 0\r\n"
                           "camera_fov                     = 70.000000\r\n"
                           "hold_down_sights               = 0\r\n"
                           "chat_shadow                    = 0\r\n"
                           "show_player_arms               = 0\r\n"
                           "log_max_mib                    = 64\r\n") +
                       kControlsSection + "\r\n[network]\r\nmap_cache_mib                  = 256\r\n";
    EXPECT_EQ(read_file("config.ini"), want);
}

TEST_F(Config, SaveKeepsUnknownEntriesAndUpdatesInPlace) {
    load("[network]\r\n"
         "master_server = 127.0.0.1 ; local\r\n"
         "[client]\r\n"
         "vol = 4\r\n"
         "favourite_colour = teal\r\n"
         "vol = 5\r\n"               // the second occurrence stays as read
         "[controls]\r\n"
         "jump = 0x20\r\n"
         "[client]\r\n"
         "windowed = 0\r\n");
    // Of two vol lines the later one wins on reading. The values changed next differ from those
    // read, so the saved text shows which lines were rewritten from memory and which were copied.
    EXPECT_EQ(settings.volume, 5);
    settings.volume = 2;
    settings.fullscreen = 0;
    binding_named("tool_spade")->key = 99;
    ASSERT_TRUE(config_save_to("saved.ini"));
    std::string saved = read_file("saved.ini");
    // Lines keep their place and order, while comments are lost. The first vol takes the value in
    // memory, 2, and the second stays 5. jump is written in decimal, 0x20 as 32, and fullscreen 0
    // comes out as windowed 1. The missing client keys, name first, follow the last [client]
    // block.
    std::string head =
        "\r\n[network]\r\n"
        "master_server                  = 127.0.0.1\r\n"
        "\r\n[client]\r\n"
        "vol                            = 2\r\n"
        "favourite_colour               = teal\r\n"
        "vol                            = 5\r\n"
        "\r\n[controls]\r\n"
        "jump                           = 32\r\n"
        "\r\n[client]\r\n"
        "windowed                       = 1\r\n"
        "name                           = DEV_CLIENT\r\n";
    EXPECT_EQ(saved.substr(0, head.size()), head);
    // The bindings the file did not list go into a further [controls] section. jump already has
    // its line in the first one, so the search past the head must not find it again.
    EXPECT_NE(saved.find("\r\n[controls]\r\ncube_color_down                = 264\r\n"),
              std::string::npos);
    EXPECT_NE(saved.find("tool_spade                     = 99\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("jump                           = 32", head.size()), std::string::npos);

    // and what was written reads back to the same settings
    fs::rename("saved.ini", "config.ini");
    config_load();
    EXPECT_EQ(settings.volume, 5);  // the duplicate comes last and wins on reading
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_EQ(binding_named("tool_spade")->key, 99);
    EXPECT_STREQ(network_settings.master_server, "127.0.0.1");
}

TEST_F(Config, ShippedFileHoldsTheDefaultsInSavedForm) {
    std::string shipped = read_file(fs::path(DELVORA_SOURCE_DIR) / "data/config.ini");
    load(shipped);
    // A copy of what the file gave is compared with the settings after config_defaults. memcmp
    // takes in the whole struct, so a setting added to it later is compared without a change to
    // this test.
    Settings defaults = settings;
    config_defaults();
    EXPECT_EQ(std::memcmp(&defaults, &settings, sizeof settings), 0);
    EXPECT_STREQ(network_settings.master_server, "127.0.0.1:32886");
    EXPECT_STREQ(network_settings.service_host, "127.0.0.1:32886");
    EXPECT_STREQ(network_settings.lan_broadcast, "127.0.0.1");
    for (int i = 0; i < config_bindings.count; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        EXPECT_EQ(b->key, b->default_key) << b->name;
    }
    EXPECT_NE(shipped.find(kControlsSection), std::string::npos);
    // Loading and saving the shipped file must give the same bytes. Since a save adds missing
    // keys, a new saved setting or binding also needs its line in data/config.ini, in the place
    // where the save puts it.
    config_save();
    EXPECT_EQ(read_file("config.ini"), shipped);
}

// The folder does not exist, so nothing can be created in it. The save reports false, and both the
// settings in memory and the config.ini already there stay as they were.
TEST_F(Config, FailedOpenSkipsTheSave) {
    load("[client]\r\nvol = 3\r\n");
    EXPECT_FALSE(config_save_to("no_such_dir/config.ini"));
    EXPECT_EQ(settings.volume, 3);
    EXPECT_EQ(read_file("config.ini"), "[client]\r\nvol = 3\r\n");
}

TEST_F(Config, MissingFileIsFatal) {
    // The call ends the process, so EXPECT_EXIT runs it in a child and compares the exit code and
    // the error output there. The test's folder starts empty, which is what makes the file
    // missing.
    EXPECT_EXIT(config_load(), ::testing::ExitedWithCode(1),
                "ERROR: failed to open 'config.ini', exiting");
}

// [SECTION] Lines that cannot be read

struct BadLineCase {
    const char* what;
    // A std::string and not a char pointer, because one case carries a zero byte inside its text.
    std::string line;  // line 3, between two good lines
    const char* warn;  // the WARN's message
};

const BadLineCase kBadLines[] = {
    {"no separator", "broken line", "config.ini line 3: \"broken line\" has no '=' or ':': the line is skipped"},
    {"section without its bracket", "[network",
     "config.ini line 3: \"[network\" has no ']': not a section, the line is skipped"},
    {"value without a key", "= 7", "config.ini line 3: a value without a key"},
    {"number without digits", "vsync = fast", "config.ini line 3: vsync: \"fast\" is not a number, read as 0"},
    {"binding without digits", "[controls]\r\njump = space\r\n[client]",
     "config.ini line 4: jump: \"space\" is not a number, read as 0"},
    {"float that is no number", "camera_fov = nan",
     "config.ini line 3: camera_fov: \"nan\" is not a number, read as 0"},
    {"zero byte", std::string("name = ab\0cd", 12),
     "config.ini line 3: a zero byte; the rest of the line is not read"},
    {"line past the bound", "name = " + std::string(CONFIG_LINE_CHARS, 'n'),
     "config.ini line 3: longer than 199 characters, read in pieces"},
    {"control bytes shown escaped", "\x1b[2J",
     "config.ini line 3: \"\\x1B[2J\" has no '=' or ':': the line is skipped"},
};

TEST_F(Config, ABadLineIsReportedWithItsNumberAndTheOthersStillCount) {
    for (const BadLineCase& c : kBadLines) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the warnings of one case out of the checks of the
        // next.
        LogCapture log;
        parse("[client]\r\nxres = 1024\r\n" + c.line + "\r\nyres = 700\r\n");
        EXPECT_EQ(settings.xres, 1024);  // before the bad line
        EXPECT_EQ(settings.yres, 700);   // after it
        std::string text = log.text();
        EXPECT_NE(text.find(std::string(" WARN  config:")), std::string::npos) << text;
        // The search runs from the colon before the message to the line end, so a message with
        // extra text behind it does not pass. What stands before the colon, such as the place in
        // the source, is left free.
        EXPECT_NE(text.find(std::string(": ") + c.warn + "\n"), std::string::npos) << text;
        // Every WARN names the bad line, none a good one.
        EXPECT_EQ(text.find("line 2:"), std::string::npos) << text;
        EXPECT_EQ(text.find("line 5:"), std::string::npos) << text;
    }
}

TEST_F(Config, TheShippedFileReadsWithoutAWarning) {
    LogCapture log;
    load(read_file(fs::path(DELVORA_SOURCE_DIR) / "data/config.ini"));
    EXPECT_EQ(log.text().find("WARN"), std::string::npos) << log.text();
}

// Values outside the range move to the nearer end: 0 and -5 to the minimum, 99999 to the maximum.
// The last part sets 8 in memory and finds it as a whole line in the saved file.
TEST_F(Config, TheLogBoundIsASettingInItsRange) {
    EXPECT_EQ(settings.log_max_mib, LOG_FILE_DEFAULT_MIB);
    const std::pair<const char*, int> cases[] = {
        {"16", 16}, {"0", LOG_FILE_MIN_MIB}, {"-5", LOG_FILE_MIN_MIB}, {"99999", LOG_FILE_MAX_MIB},
    };
    for (const auto& [value, want] : cases) {
        parse(std::string("[client]\r\nlog_max_mib = ") + value + "\r\n");
        EXPECT_EQ(settings.log_max_mib, want) << value;
    }
    settings.log_max_mib = 8;
    ASSERT_TRUE(config_save_to("config.ini"));
    EXPECT_NE(read_file("config.ini").find("\r\nlog_max_mib                    = 8\r\n"), std::string::npos);
}

// [SECTION] Saving safely

std::vector<std::string> folder_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("."))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to make them comparable with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Config, ASaveReplacesTheFileWholeAndLeavesNothingElse) {
    load("[client]\r\nvol = 3\r\n");
    // Mode 0600 is stricter than what a new file usually gets. A save that replaces the file by a
    // new one must carry the mode over, or the check at the end of the test fails.
    ASSERT_EQ(chmod("config.ini", 0600), 0);
    settings.volume = 4;
    ASSERT_TRUE(config_save_to("config.ini"));
    EXPECT_NE(read_file("config.ini").find("vol                            = 4\r\n"), std::string::npos);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"config.ini"});
    struct stat st;
    ASSERT_EQ(stat("config.ini", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "who may read the file changed";
}

TEST_F(Config, ASaveThatFailsMidwayKeepsTheOldFile) {
    const std::string old = "[client]\r\nvol = 3\r\nname = old\r\n";
    load(old);
    settings.volume = 9;
    // Files of this process may not grow past 300 bytes: the save's write fails part of the way.
    rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    // Only the soft limit is lowered. The hard limit is kept as it was, since an ordinary process
    // that lowers it cannot raise it again and the restore below would fail.
    rlimit small = saved_limit;
    small.rlim_cur = 300;
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, whose text is the \"File too large\" expected in the log. The saved
    // file is far longer than 300 bytes through its [controls] section alone.
    auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    LogCapture log;
    bool saved = config_save_to("config.ini");
    // The limit holds for the whole process, so it is lifted before the checks; the result is kept
    // in a variable for that reason. The signal comes back second, so there is no moment with the
    // small limit and the deadly default together.
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_signal);

    EXPECT_FALSE(saved);
    EXPECT_EQ(read_file("config.ini"), old);
    EXPECT_EQ(folder_names(), std::vector<std::string>{"config.ini"}) << "the temporary file was left";
    EXPECT_NE(log.text().find("WARN  config:"), std::string::npos);
    EXPECT_NE(log.text().find("config.ini not saved, the old file is kept: File too large"), std::string::npos)
        << log.text();
    // The settings in memory are untouched, and the next save goes through.
    EXPECT_EQ(settings.volume, 9);
    ASSERT_TRUE(config_save_to("config.ini"));
    EXPECT_NE(read_file("config.ini").find("vol                            = 9\r\n"), std::string::npos);
}

TEST_F(Config, ASaveTriesItsTemporaryNamesThenGivesUp) {
    load("[client]\r\nvol = 3\r\n");
    // Saves that died left all but the last temporary name: the save takes that one.
    std::string stem = "config.ini." + std::to_string(getpid()) + "-";
    // Temporary names are config.ini, the process id and a number from 0 to SAVE_TEMP_TRIES - 1.
    // This takes the numbers up to SAVE_TEMP_TRIES - 2, which leaves one free.
    for (int i = 0; i < SAVE_TEMP_TRIES - 1; i++)
        write_file(stem + std::to_string(i) + ".tmp", "left");
    settings.volume = 4;
    ASSERT_TRUE(config_save_to("config.ini"));
    EXPECT_NE(read_file("config.ini").find("vol                            = 4\r\n"), std::string::npos);
    // The SAVE_TEMP_TRIES - 1 files left behind plus config.ini make SAVE_TEMP_TRIES names. The
    // save's own temporary file is gone, as it became config.ini.
    EXPECT_EQ(folder_names().size(), size_t(SAVE_TEMP_TRIES));  // config.ini and the ones left
    // With every name taken the save gives up and the file stays as it was.
    write_file(stem + std::to_string(SAVE_TEMP_TRIES - 1) + ".tmp", "left");
    std::string before = read_file("config.ini");
    settings.volume = 5;
    LogCapture log;
    EXPECT_FALSE(config_save_to("config.ini"));
    EXPECT_EQ(read_file("config.ini"), before);
    EXPECT_NE(log.text().find("config.ini not saved: no new file beside it (File exists)"), std::string::npos)
        << log.text();
}

TEST_F(Config, ALinkStaysALinkAndADeviceIsWrittenInPlace) {
    fs::create_directory("real");
    write_file("real/config.ini", "[client]\r\nvol = 3\r\n");
    // The link's target is relative to the folder the link stands in. A save that renamed a new
    // file over config.ini would turn the link into a plain file and leave the real one old, so
    // the replacement has to happen at the target, without leaving another file there.
    fs::create_symlink("real/config.ini", "config.ini");
    config_load();
    settings.volume = 6;
    ASSERT_TRUE(config_save_to("config.ini"));
    EXPECT_TRUE(fs::is_symlink("config.ini"));
    EXPECT_NE(read_file("real/config.ini").find("vol                            = 6\r\n"), std::string::npos);
    std::vector<std::string> real;
    for (const auto& e : fs::directory_iterator("real"))
        real.push_back(e.path().filename().string());
    EXPECT_EQ(real, std::vector<std::string>{"config.ini"});

    // A rename onto the device name would put a regular file in its place for the whole machine,
    // if the user running the test may do so. The stat below checks that a character device is
    // still there.
    EXPECT_TRUE(config_save_to("/dev/null"));
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";
}

// [SECTION] Bindings

TEST_F(Config, BindingListOrder) {
    // An empty config.ini is valid: the load fills the binding list from the built-in table and no
    // key is overridden.
    load("");
    ASSERT_EQ(config_bindings.count, KEY_ID_COUNT);
    // hidden bindings have empty texts and sort first; their order among them is free
    std::vector<std::pair<int, int>> hidden;
    for (int i = 0; i < 14; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, i);
        EXPECT_STREQ(b->name, "") << i;
        EXPECT_STREQ(b->display, "") << i;
        EXPECT_STREQ(b->category, "") << i;
        hidden.push_back({b->id, b->key});
    }
    std::sort(hidden.begin(), hidden.end());
    // An id can have more than one key: 15 stands here with 89 and with 90. Sorting by id and then
    // key gives these pairs a fixed order, whatever order the list has them in.
    const std::vector<std::pair<int, int>> want_hidden = {
        {15, 89}, {15, 90}, {16, 78}, {24, 290}, {25, 291}, {26, 292}, {27, 293},
        {30, 257}, {31, 259}, {35, 86}, {42, 340}, {44, 49}, {45, 50}, {46, 51},
    };
    EXPECT_EQ(hidden, want_hidden);

    struct Named { const char* category; const char* display; int id; int key; int toggle; };
    // The rows are in the list's order, by category and then by display text, the same order in
    // which a save writes them. A new named binding belongs at its sorted place and raises the 33
    // below; a new hidden one raises the 14.
    const Named want[] = {
        {"Block", "Color down", 10, 264, 0},        {"Block", "Color left", 11, 263, 0},
        {"Block", "Color right", 12, 262, 0},       {"Block", "Color up", 9, 265, 0},
        {"Block", "Pick color", 22, 69, 0},         {"Game", "Chat", 23, 84, 0},
        {"Game", "Command", 38, 47, 0},             {"Game", "Fullscreen", 36, 300, 0},
        {"Game", "Hide HUD", 39, 295, 1},           {"Game", "Quit", 14, 256, 0},
        {"Game", "Save map", 43, 298, 0},           {"Game", "Screenshot", 37, 294, 0},
        {"Game", "Team select", 28, 44, 0},         {"Game", "Volume down", 34, 333, 0},
        {"Game", "Volume up", 33, 334, 0},          {"Information", "Map", 32, 77, 1},
        {"Information", "Network stats", 41, 301, 1}, {"Information", "Score", 13, 258, 0},
        {"Movement", "Backward", 2, 83, 0},         {"Movement", "Crouch", 6, 341, 0},
        {"Movement", "Forward", 1, 87, 0},          {"Movement", "Jump", 8, 32, 0},
        {"Movement", "Left", 3, 65, 0},             {"Movement", "Right", 4, 68, 0},
        {"Movement", "Sneak", 5, 86, 0},            {"Movement", "Sprint", 7, 340, 0},
        {"Tools & Weapons", "Gun select", 29, 46, 0}, {"Tools & Weapons", "Last tool", 40, 81, 0},
        {"Tools & Weapons", "Reload", 17, 82, 0},   {"Tools & Weapons", "Select block", 19, 50, 0},
        {"Tools & Weapons", "Select grenade", 21, 52, 0},
        {"Tools & Weapons", "Select gun", 20, 51, 0},
        {"Tools & Weapons", "Select spade", 18, 49, 0},
    };
    for (int i = 0; i < 33; i++) {
        const KeyBinding* b = list_at<KeyBinding>(&config_bindings, 14 + i);
        EXPECT_STREQ(b->category, want[i].category) << i;
        EXPECT_STREQ(b->display, want[i].display) << i;
        EXPECT_EQ(b->id, want[i].id) << want[i].display;
        EXPECT_EQ(b->key, want[i].key) << want[i].display;
        EXPECT_EQ(b->default_key, want[i].key) << want[i].display;
        EXPECT_EQ(b->toggle, want[i].toggle) << want[i].display;
    }
    EXPECT_STREQ(binding_named("move_forward")->display, "Forward");
}

TEST_F(Config, ReloadingClearsTheLists) {
    load("[client]\r\nvol = 3\r\n[controls]\r\njump = 5\r\n");
    // Loading a second time must rebuild the lists and not append to them: the file's two lines
    // still give two entries. The override of jump is applied again to the new list.
    config_load();
    EXPECT_EQ(config_bindings.count, KEY_ID_COUNT);
    EXPECT_EQ(config_descriptors.count, 20);
    EXPECT_EQ(config_entries.count, 2);
    EXPECT_EQ(config_bindings.element_size, int(sizeof(KeyBinding)));
    EXPECT_EQ(config_entries.element_size, int(sizeof(ConfigEntry)));
    EXPECT_EQ(config_descriptors.element_size, int(sizeof(SettingDescriptor)));
    EXPECT_EQ(binding_named("jump")->key, 5);
}

// [SECTION] Settings-menu rows

TEST_F(Config, Descriptors) {
    // The menu rows are built by the load, so even this test, which reads no setting from the
    // file, has to go through it.
    load("");
    struct Row { void* value; int kind, min, max; const char* label; const char* help; int count; };
    Settings& s = settings;
    // The rows must point at the fields of the global settings themselves, so a change through a
    // row changes the setting. For the name, of kind 0, the maximum of 15 is the length the reader
    // cuts it to; for the numbers min and max bound the value.
    const Row want[] = {
        {s.name, 0, 0, 15, "Name", "Ingame player name", 0},
        {&s.mouse_sensitivity, 2, 0, INT_MAX, "Mouse sensitivity", "", 0},
        {&s.camera_fov, 2, 70, 100, "Camera FOV", "Field of View in degrees", 0},
        {&s.volume, 1, 0, 10, "Volume", "", 0},
        {&s.xres, 1, 0, INT_MAX, "Game width", "Default: 800", 7},
        {&s.yres, 1, 0, INT_MAX, "Game height", "Default: 600", 7},
        {&s.vsync, 1, 0, INT_MAX, "V-Sync", "Limits your game's fps", 6},
        {&s.fullscreen, 1, 0, 1, "Fullscreen", "", 0},
        {&s.multisamples, 1, 0, 16, "Multisamples", "Smooth out block edges", 5},
        {&s.chat_shadow, 1, 0, 1, "Chat shadow", "Dark chat background", 0},
        {&s.voxlap_models, 1, 0, 1, "Voxlap models", "Render models like in voxlap", 0},
        {&s.hold_down_sights, 1, 0, 1, "Hold down sights", "Only aim while pressing RMB", 0},
        {&s.greedy_meshing, 1, 0, 1, "Greedy meshing", "Join similar mesh faces", 0},
        {&s.force_displaylist, 1, 0, 1, "Force Displaylist", "Enable this on buggy drivers", 0},
        {&s.smooth_fog, 1, 0, 1, "Smooth fog", "Enable this on buggy drivers", 0},
        {&s.ambient_occlusion, 1, 0, 1, "Ambient occlusion", "(won't work with greedy mesh)", 0},
        {&s.show_fps, 1, 0, 1, "Show fps", "Show current fps and ping ingame", 0},
        {&s.inverty, 1, 0, 1, "Invert y", "Invert vertical mouse movement", 0},
        {&s.show_news, 1, 0, 1, "Show news", "Show news on serverlist", 0},
        {&s.map_cache_mib, 1, 0, MAP_CACHE_MIB_MAX, "Map cache", "Downloaded maps kept on disk", 5},
    };
    ASSERT_EQ(config_descriptors.count, 20);
    for (int i = 0; i < 20; i++) {
        const SettingDescriptor* d = list_at<SettingDescriptor>(&config_descriptors, i);
        EXPECT_EQ(d->value, want[i].value) << want[i].label;
        EXPECT_EQ(d->kind, want[i].kind) << want[i].label;
        EXPECT_EQ(d->min, want[i].min) << want[i].label;
        EXPECT_EQ(d->max, want[i].max) << want[i].label;
        EXPECT_STREQ(d->label, want[i].label);
        EXPECT_STREQ(d->help, want[i].help) << want[i].label;
        EXPECT_EQ(d->suggestion_count, want[i].count) << want[i].label;
        // A format function comes exactly with the rows that have suggestions. Code that shows a
        // row can rely on either both or neither being there.
        EXPECT_EQ(d->format != nullptr, want[i].count > 0) << want[i].label;
    }
    // These positions are those of the table above: 4 and 5 are the game's width and height, 6 is
    // V-Sync and 8 is Multisamples. A row put in before them shifts the numbers.
    const auto* xres = list_at<SettingDescriptor>(&config_descriptors, 4);
    const auto* yres = list_at<SettingDescriptor>(&config_descriptors, 5);
    const auto* vsync = list_at<SettingDescriptor>(&config_descriptors, 6);
    const auto* msaa = list_at<SettingDescriptor>(&config_descriptors, 8);
    EXPECT_EQ(std::vector<int>(xres->suggestions, xres->suggestions + 7),
              (std::vector<int>{640, 800, 854, 1024, 1280, 1920, 3840}));
    EXPECT_EQ(std::vector<int>(yres->suggestions, yres->suggestions + 7),
              (std::vector<int>{480, 600, 720, 768, 1024, 1080, 2160}));
    EXPECT_EQ(std::vector<int>(vsync->suggestions, vsync->suggestions + 6),
              (std::vector<int>{0, 1, 60, 120, 144, 240}));
    EXPECT_EQ(std::vector<int>(msaa->suggestions, msaa->suggestions + 5),
              (std::vector<int>{0, 2, 4, 8, 16}));

    struct FormatCase { const SettingDescriptor* d; int value, index; const char* want; };
    // The text follows the value and not the index: 600 given as a width at index 0 still reads as
    // a default, though the first suggestion there is 640. V-Sync has words for 0 and 1 and shows
    // other values as a limit in fps.
    const FormatCase formats[] = {
        {xres, 800, 1, "default: 800px"}, {xres, 1024, 3, "1024px"}, {xres, 600, 0, "default: 600px"},
        {yres, 600, 1, "default: 600px"}, {yres, 1080, 5, "1080px"},
        {vsync, 0, 0, "disabled"},        {vsync, 1, 1, "enabled"},  {vsync, 144, 4, "max 144 fps"},
        {msaa, 0, 0, "No MSAA"},          {msaa, 4, 2, "4x MSAA"},   {msaa, 16, 4, "16x MSAA"},
    };
    for (const FormatCase& f : formats) {
        char buffer[32];
        f.d->format(buffer, sizeof buffer, f.value, f.index);
        EXPECT_STREQ(buffer, f.want);
    }
    // Four bytes hold three characters and the closing zero, so \"1024px\" is cut to \"102\".
    char tiny[4];
    xres->format(tiny, sizeof tiny, 1024, 3);
    EXPECT_STREQ(tiny, "102");  // a short buffer is cut, never overrun
}

}  // namespace
