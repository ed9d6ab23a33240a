// screenshot_test.cpp — new names only (same second -> suffixes), given to whole files only, the flip to an
// opaque top-down image, the writer's results reaching the chat lines through the poll, its bound, failures,
// the map export, and the frame read back under X.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/gl_test_window.h"
#include "common/log_capture.h"
#include "common/read_file.h"
#include "common/wait.h"
#include "game/messages.h"
#include "ui/screenshot.h"
#include "world/map.h"

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kWall = 1700000000;

// Each test runs in a folder of its own, where the module's screenshots/ and vxl/ go.
class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        saved = fs::current_path();
        char pattern[] = "/tmp/delvora-shots-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::current_path(folder);
        fs::create_directory("screenshots");
        fs::create_directory("vxl");
        game_hud_reset();
    }
    void TearDown() override {
        screenshot_shutdown();
        screenshot_set_allocator(nullptr);
        fs::current_path(saved);
        fs::remove_all(folder);
        game_hud_reset();
    }
    fs::path saved, folder;
};

std::string slurp(const char* path) {
    std::vector<uint8_t> bytes = test_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

void write_text(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text, f);
    std::fclose(f);
}

// The chat line in slot (1 the newest), as text.
std::string chat(int slot) {
    return game_hud.chat_lines.slots[slot].text;
}

// Polls at now until count chat lines are there.
bool poll_until_lines(int count, float now) {
    return test_wait_until([&] { return game_hud.chat_lines.slots[count].text[0] != 0; },
                           [&] { screenshot_poll(now, kWall); });
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The names in the folder, hidden ones too, sorted.
std::vector<std::string> folder_names(const char* folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return sorted(names);
}

uint8_t* copy_image(const std::vector<uint8_t>& pixels) {
    auto* out = static_cast<uint8_t*>(std::malloc(pixels.size()));
    std::memcpy(out, pixels.data(), pixels.size());
    return out;
}

std::vector<uint8_t> decode_png(const char* path, unsigned* width, unsigned* height) {
    unsigned char* pixels = nullptr;
    unsigned error = lodepng_decode32_file(&pixels, width, height, path);
    std::vector<uint8_t> out;
    if (!error)
        out.assign(pixels, pixels + size_t(*width) * *height * 4);
    std::free(pixels);
    return out;
}

TEST_F(Screenshot, NewFilesOnlyWithSuffixesInOneSecond) {
    struct NameCase {
        const char* what;
        std::vector<std::string> existing;  // files of the folder before, each holding "old"
        std::vector<std::time_t> walls;     // one create per entry
        std::vector<std::string> want;
    };
    const NameCase kCases[] = {
        {"one second, three files", {}, {kWall, kWall, kWall}, {"100.png", "100-1.png", "100-2.png"}},
        {"taken names are passed over", {"100.png", "100-1.png"}, {kWall}, {"100-2.png"}},
        {"a gap is filled first", {"100-1.png"}, {kWall, kWall}, {"100.png", "100-2.png"}},
        {"another second starts again", {"100.png"}, {kWall, kWall + 1}, {"100-1.png", "101.png"}},
        {"other seconds' files do not count", {"101.png", "99-1.png"}, {kWall}, {"100.png"}},
    };
    auto local = [](std::string name) {
        // The table writes seconds as 100, 101, ...; the files carry the real ones.
        size_t end = name.find_first_of("-.");
        long offset = std::stol(name.substr(0, end)) - 100;
        return std::to_string(kWall + offset) + name.substr(end);
    };
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("shots");
        fs::create_directory("shots");
        for (const std::string& e : c.existing)
            write_text("shots/" + local(e), "old");
        for (size_t i = 0; i < c.walls.size(); i++) {
            char temporary[96], name[96];
            int fd = screenshot_create_temporary("shots", "png", temporary, sizeof temporary);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, "new", 3), 3);
            close(fd);
            ASSERT_TRUE(screenshot_place_file(temporary, "shots", c.walls[i], "png", name, sizeof name));
            EXPECT_EQ(std::string(name), "shots/" + local(c.want[i]));
        }
        for (const std::string& e : c.existing)
            EXPECT_EQ(slurp(("shots/" + local(e)).c_str()), "old") << e << " was overwritten";
        for (const std::string& w : c.want)
            EXPECT_EQ(slurp(("shots/" + local(w)).c_str()), "new") << w;
        // The temporary names are gone: the folder holds the files before and the new ones.
        std::vector<std::string> want;
        for (const std::string& e : c.existing)
            want.push_back(local(e));
        for (const std::string& w : c.want)
            want.push_back(local(w));
        EXPECT_EQ(folder_names("shots"), sorted(want));
    }
    // A folder gone since start-up is made again; a folder that is a file is a failure.
    char name[96];
    int fd = screenshot_create_temporary("gone", "vxl", name, sizeof name);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(std::string(name).rfind("gone/.", 0), 0u) << name;
    EXPECT_EQ(std::string(name).substr(std::string(name).size() - 8), ".vxl.tmp") << name;
    write_text("plain", "file");
    EXPECT_EQ(screenshot_create_temporary("plain", "png", name, sizeof name), -1);
}

TEST_F(Screenshot, AWriteThatFailsMidwayLeavesNoFile) {
    // Files of this process may not grow past 100 bytes: the PNG's write fails part of the way.
    LogCapture log(LOG_WARN);
    std::vector<uint8_t> noise(64 * 64 * 4);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = uint8_t(i * 2654435761u >> 13);  // no run a PNG could squeeze under the bound
    rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    rlimit small = saved_limit;
    small.rlim_cur = 100;
    auto saved_signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    char name[96];
    bool written = screenshot_write_png(noise.data(), 64, 64, kWall, name, sizeof name);
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_signal);
    EXPECT_FALSE(written);
    EXPECT_EQ(folder_names("screenshots"), std::vector<std::string>{}) << "a part of the file was left";
    EXPECT_NE(log.text().find("no new file in screenshots/ could be written: File too large"), std::string::npos)
        << log.text();
    // The next shot of the same second takes the first name.
    ASSERT_TRUE(screenshot_write_png(noise.data(), 64, 64, kWall, name, sizeof name));
    EXPECT_EQ(std::string(name), "screenshots/" + std::to_string(kWall) + ".png");
    EXPECT_EQ(folder_names("screenshots"), std::vector<std::string>{std::to_string(kWall) + ".png"});
}

TEST_F(Screenshot, SavesGiveUpPastTheirBoundsOfNames) {
    // Every name of one second taken: the file is not placed, its temporary is left to the caller.
    fs::create_directory("shots");
    const std::string wall = std::to_string(kWall);
    write_text("shots/" + wall + ".png", "old");
    for (int suffix = 1; suffix < SAVE_MAX_SUFFIX; suffix++)
        write_text("shots/" + wall + "-" + std::to_string(suffix) + ".png", "old");
    char temporary[96], name[96];
    int fd = screenshot_create_temporary("shots", "png", temporary, sizeof temporary);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_FALSE(screenshot_place_file(temporary, "shots", kWall, "png", name, sizeof name));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_EQ(slurp(("shots/" + wall + ".png").c_str()), "old");
    // The next second has room.
    ASSERT_TRUE(screenshot_place_file(temporary, "shots", kWall + 1, "png", name, sizeof name));
    EXPECT_EQ(std::string(name), "shots/" + std::to_string(kWall + 1) + ".png");

    // The next SAVE_TEMP_TRIES temporary names taken (by a process of the same id that died): no temporary.
    std::string first = fs::path(temporary).filename().string();  // ".<pid>-<count>.png.tmp"
    size_t dash = first.find('-');
    std::string pid = first.substr(1, dash - 1);
    unsigned count = unsigned(std::stoul(first.substr(dash + 1)));
    for (unsigned i = 1; i <= unsigned(SAVE_TEMP_TRIES); i++)
        write_text("shots/." + pid + "-" + std::to_string(count + i) + ".png.tmp", "left");
    EXPECT_EQ(screenshot_create_temporary("shots", "png", temporary, sizeof temporary), -1);
    EXPECT_EQ(errno, EEXIST);
    fd = screenshot_create_temporary("shots", "png", temporary, sizeof temporary);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(std::string(temporary),
              "shots/." + pid + "-" + std::to_string(count + SAVE_TEMP_TRIES + 1) + ".png.tmp");
    close(fd);
}

TEST(ScreenshotImage, FlipsRowsAndMakesOpaque) {
    struct FlipCase {
        int width, height;
        std::vector<uint8_t> read;  // bottom row first, as GL delivers it
        std::vector<uint8_t> want;  // top row first
    };
    const FlipCase kCases[] = {
        // 2 x 3: rows A (bottom), B, C (top); alpha 0, 7, 255 all become 255
        {2, 3,
         {1, 2, 3, 0, 4, 5, 6, 0,          // A
          7, 8, 9, 7, 10, 11, 12, 7,       // B
          13, 14, 15, 255, 16, 17, 18, 0},  // C
         {13, 14, 15, 255, 16, 17, 18, 255,  // C
          7, 8, 9, 255, 10, 11, 12, 255,     // B
          1, 2, 3, 255, 4, 5, 6, 255}},      // A
        // 1 x 2: the two rows trade places
        {1, 2, {1, 1, 1, 1, 2, 2, 2, 2}, {2, 2, 2, 255, 1, 1, 1, 255}},
        // 3 x 1: one row stays, only opaque
        {3, 1, {9, 8, 7, 0, 6, 5, 4, 3, 2, 1, 0, 128}, {9, 8, 7, 255, 6, 5, 4, 255, 2, 1, 0, 255}},
    };
    for (const FlipCase& c : kCases) {
        std::vector<uint8_t> image = c.read;
        screenshot_flip_opaque(image.data(), c.width, c.height);
        EXPECT_EQ(image, c.want) << c.width << " x " << c.height;
    }
}

// The read-back image of a 2 x 2 frame: red bottom-left, green bottom-right, blue top-left,
// white top-right, alpha 0 as a framebuffer without alpha may leave it.
const std::vector<uint8_t> kReadBack = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
const std::vector<uint8_t> kTopDown = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};

TEST_F(Screenshot, WriterResultsReachTheChatThroughThePoll) {
    ASSERT_TRUE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    ASSERT_TRUE(poll_until_lines(1, 5.0f));
    const std::string first = "screenshots/" + std::to_string(kWall) + ".png";
    EXPECT_EQ(chat(1), "Saved screenshot as " + first);
    EXPECT_EQ(game_hud.chat_lines.slots[1].colour, COLOUR_RED);
    EXPECT_EQ(game_hud.chat_lines.slots[1].time, 5.0f);
    EXPECT_EQ(screenshot_pending(), 0);
    unsigned w = 0, h = 0;
    EXPECT_EQ(decode_png(first.c_str(), &w, &h), kTopDown);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);

    // Up to the bound, shots queue without a poll (their results wait); one more is refused.
    LogCapture log(LOG_WARN);
    for (int i = 0; i < SCREENSHOT_MAX_PENDING; i++)
        ASSERT_TRUE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    EXPECT_FALSE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    EXPECT_NE(log.text().find("screenshot skipped"), std::string::npos);
    ASSERT_TRUE(poll_until_lines(1 + SCREENSHOT_MAX_PENDING, 6.0f));
    // Written in the order handed over, each under a name of its own; the first file untouched.
    for (int i = 1; i <= SCREENSHOT_MAX_PENDING; i++)
        EXPECT_EQ(chat(SCREENSHOT_MAX_PENDING + 1 - i),
                  "Saved screenshot as screenshots/" + std::to_string(kWall) + "-" + std::to_string(i) + ".png");
    EXPECT_EQ(decode_png(first.c_str(), &w, &h), kTopDown);
    EXPECT_EQ(chat(SCREENSHOT_MAX_PENDING + 2), "");
}

TEST_F(Screenshot, ShutdownWritesWhatWasHandedOverWithoutTouchingTheChat) {
    LogCapture log(LOG_INFO);
    for (int i = 0; i < 2; i++)
        ASSERT_TRUE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    screenshot_shutdown();
    EXPECT_EQ(screenshot_pending(), 0);
    const std::string names[] = {"screenshots/" + std::to_string(kWall) + ".png",
                                 "screenshots/" + std::to_string(kWall) + "-1.png"};
    for (const std::string& name : names) {
        unsigned w = 0, h = 0;
        EXPECT_EQ(decode_png(name.c_str(), &w, &h), kTopDown) << name;
        EXPECT_NE(log.text().find("Saved screenshot as " + name), std::string::npos) << log.text();
    }
    EXPECT_EQ(chat(1), "");
    // The writer starts again for the next shot.
    ASSERT_TRUE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    ASSERT_TRUE(poll_until_lines(1, 1.0f));
    EXPECT_EQ(chat(1), "Saved screenshot as screenshots/" + std::to_string(kWall) + "-2.png");
}

int allocations;
void* failing_allocate(size_t) {
    allocations++;
    return nullptr;
}

TEST_F(Screenshot, FailuresSkipOrReportWithoutAFile) {
    LogCapture log(LOG_WARN);
    allocations = 0;
    screenshot_set_allocator(failing_allocate);
    // Without a press the frame is not read.
    screenshot_capture(64, 48, kWall);
    EXPECT_EQ(allocations, 0);
    // No memory for the image: skipped with a warning, nothing pending, the game goes on.
    screenshot_save();
    screenshot_capture(64, 48, kWall);
    EXPECT_EQ(allocations, 1);
    EXPECT_NE(log.text().find("screenshot skipped: no memory for 64 x 48 pixels"), std::string::npos) << log.text();
    EXPECT_EQ(screenshot_pending(), 0);
    screenshot_capture(64, 48, kWall);  // the press was used up
    EXPECT_EQ(allocations, 1);
    screenshot_poll(1.0f, kWall);
    EXPECT_EQ(chat(1), "");

    // A folder that cannot take the file: the line says so, and no file claims to be saved.
    fs::remove("screenshots");
    write_text("screenshots", "not a folder");
    ASSERT_TRUE(screenshot_submit(copy_image(kReadBack), 2, 2, kWall));
    ASSERT_TRUE(poll_until_lines(1, 2.0f));
    EXPECT_EQ(chat(1), "Could not save the screenshot");
    EXPECT_EQ(slurp("screenshots"), "not a folder");
}

TEST_F(Screenshot, MapExportWritesTheMapInMemoryUnderNewNames) {
    VxlMap saved_map = map;
    map = VxlMap{};
    ASSERT_TRUE(vxl_create(&map, 512, 512, 64, nullptr, 0));
    vxl_set(&map, 10, 20, 30, 0x123456);
    screenshot_save_map();
    screenshot_poll(3.0f, kWall);  // on the poll's own thread: the line is there at once
    screenshot_save_map();
    screenshot_poll(4.0f, kWall);
    screenshot_poll(5.0f, kWall);  // one press, one export
    const std::string names[] = {"vxl/" + std::to_string(kWall) + ".vxl", "vxl/" + std::to_string(kWall) + "-1.vxl"};
    EXPECT_EQ(chat(2), "Saved map as " + names[0]);
    EXPECT_EQ(chat(1), "Saved map as " + names[1]);
    EXPECT_EQ(chat(3), "");
    EXPECT_EQ(game_hud.chat_lines.slots[1].colour, COLOUR_RED);
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes = test_read_file(name.c_str());
        VxlMap back{};
        EXPECT_TRUE(vxl_create(&back, 512, 512, 64, bytes.data(), bytes.size())) << name;
        EXPECT_TRUE(vxl_is_solid(&back, 10, 20, 30));
        EXPECT_EQ(vxl_get_color(&back, 10, 20, 30) & 0xFFFFFF, 0x123456u);
        EXPECT_FALSE(vxl_is_solid(&back, 10, 20, 29));
        EXPECT_TRUE(vxl_is_solid(&back, 10, 20, 63));
        vxl_free(&back);
    }
    vxl_free(&map);
    map = saved_map;
}

// The real read-back: a frame cleared in four quadrants, captured before any swap, must come out
// top row first, opaque, the same size.
TEST_F(Screenshot, CaptureReadsTheDrawnFrameTopRowFirst) {
    constexpr int kW = 64, kH = 48;
    GLFWwindow* window = gl_test_window(kW, kH, "screenshot test");
    ASSERT_NE(window, nullptr);
    struct Quadrant {
        int x, y;  // GL window coordinates, origin bottom-left
        float r, g, b;
    };
    const Quadrant kQuadrants[] = {
        {0, 0, 1, 0, 0}, {kW / 2, 0, 0, 1, 0}, {0, kH / 2, 0, 0, 1}, {kW / 2, kH / 2, 1, 1, 1}};
    glEnable(GL_SCISSOR_TEST);
    for (const Quadrant& q : kQuadrants) {
        glScissor(q.x, q.y, kW / 2, kH / 2);
        glClearColor(q.r, q.g, q.b, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    screenshot_save();
    screenshot_capture(kW, kH, kWall);
    ASSERT_TRUE(poll_until_lines(1, 1.0f));
    const std::string name = "screenshots/" + std::to_string(kWall) + ".png";
    ASSERT_EQ(chat(1), "Saved screenshot as " + name);
    unsigned w = 0, h = 0;
    std::vector<uint8_t> png = decode_png(name.c_str(), &w, &h);
    ASSERT_EQ(w, unsigned(kW));
    ASSERT_EQ(h, unsigned(kH));
    auto at = [&](int x, int y) {  // y from the top
        const uint8_t* p = &png[(size_t(y) * kW + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 255, 255}));            // top-left: blue
    EXPECT_EQ(at(kW - 1, 0), (std::vector<int>{255, 255, 255, 255}));   // top-right: white
    EXPECT_EQ(at(0, kH - 1), (std::vector<int>{255, 0, 0, 255}));       // bottom-left: red
    EXPECT_EQ(at(kW - 1, kH - 1), (std::vector<int>{0, 255, 0, 255}));  // bottom-right: green
    glfwDestroyWindow(window);
}

}  // namespace
