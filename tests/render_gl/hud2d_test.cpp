// hud2d_test.cpp — the 2D layer under X: images, rectangles and texts drawn, read back, checked.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "render/font.h"
#include "render/texture.h"
#include "common/log_capture.h"
#include "common/gl_test_window.h"

namespace {

// The window, the settings, the projection and the read-back share this size, so one drawing unit
// is one pixel of the frame.
constexpr int kWidth = 800, kHeight = 600;

// The frame read back, addressed in the 2D layer's own coordinates (origin bottom-left).
struct Frame {
    // Three bytes per pixel without row padding, the bottom row first. Pixel (125, 475) starts at
    // byte (475 * 800 + 125) * 3 = 1140375. Coordinates are not checked, so callers must stay
    // inside the frame.
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * kWidth + size_t(x)) * 3]; }
    // One channel above 40 is enough, so coloured pixels count while the faint fringe of a
    // smoothed glyph does not.
    bool lit(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 40 || p[1] > 40 || p[2] > 40;
    }
};

// Allows 2 steps per channel, because a colour such as 0.5 lies between 127 and 128 and may be
// rounded either way. The result carries the position and the colour found, so a failure inside a
// loop can be located.
testing::AssertionResult colour_is(const Frame& f, int x, int y, int r, int g, int b) {
    const uint8_t* p = f.at(x, y);
    if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << ","
                                       << int(p[2]) << " want " << r << "," << g << "," << b;
}

// Bounding box of the lit pixels inside a search box.
struct Box {
    // The corners start inside out, so the first lit pixel replaces all four. An x1 still at -1
    // means that nothing was lit.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
};
// The search area leaves out right and top, but the returned corners are themselves lit pixels: a
// single one at (5, 7) gives 5, 7, 5, 7.
Box lit_box(const Frame& f, int left, int bottom, int right, int top) {
    Box b;
    for (int y = bottom; y < top; y++)
        for (int x = left; x < right; x++)
            if (f.lit(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// The window, fonts and textures are made once and shared by the tests. SetUp restores the GL
// state and font choice they rely on, and a test that changes anything else must put it back
// itself.
class Hud2d : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_defaults();
        // Set after config_defaults, so that the defaults do not replace the test's size.
        settings.xres = kWidth;
        settings.yres = kHeight;
        window = gl_test_window(kWidth, kHeight, "2d test");
        // Stops here without a window, since creating textures needs a current GL context.
        ASSERT_NE(window, nullptr);
        font_init();
        texture_init();
    }

    void SetUp() override {
        // The frame's 2D pass: window pixels, y up, no depth test, back faces culled.
        glMatrixMode(GL_PROJECTION);
        // glOrtho multiplies the current matrix, so without this reset the projections of
        // successive tests would pile up.
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        // With culling on, a drawing function that winds its corners clockwise draws nothing, and
        // the colour checks then fail.
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glClearColor(0, 0, 0, 1);
        // Starts from black, so lit pixels belong to the current test alone.
        glClear(GL_COLOR_BUFFER_BIT);
        // The selected font outlives a test, and some tests leave with another one chosen.
        font_select(FONT_FIXEDSYS);
    }

    // Returns the frame as drawn so far; given a name, it also writes the picture as a PNG into
    // the build directory.
    static Frame read(const char* save_as = nullptr) {
        glFinish();
        Frame f;
        f.rgb.resize(size_t(kWidth) * kHeight * 3);
        // Frame::at counts on rows without padding. At 800 pixels a row is 2400 bytes and would
        // fit the default alignment of 4 anyway, but other widths might not.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
        // GL keeps an error until it is asked for, so this also reports mistakes made by the
        // drawing calls before the read.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (save_as) {
            // GL delivers the bottom row first and PNG wants the top one first, so output row 0 is
            // copied from frame row 599.
            std::vector<uint8_t> top_down(f.rgb.size());
            for (int y = 0; y < kHeight; y++)
                std::memcpy(&top_down[size_t(y) * kWidth * 3], f.at(0, kHeight - 1 - y), size_t(kWidth) * 3);
            std::string path = std::string(DELVORA_BUILD_DIR) + "/" + save_as;
            lodepng_encode24_file(path.c_str(), top_down.data(), kWidth, kHeight);
        }
        return f;
    }

    // Red, green / blue, white quadrants (rows from the top).
    static Texture quadrants() {
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        // 16 bytes are 2 x 2 pixels of 4 channels. The caller has to delete the GL name and free
        // the pixels of the returned texture.
        auto* pixels = static_cast<uint8_t*>(std::malloc(16));
        std::memcpy(pixels, colours, 16);
        Texture t{};
        texture_create_buffer(&t, 2, 2, pixels);
        return t;
    }

    static GLFWwindow* window;
};
GLFWwindow* Hud2d::window = nullptr;

TEST_F(Hud2d, EveryImageIsLoadedAndTheGeneratedOnesUploaded) {
    const Texture* loaded[] = {
        &texture_splash,     &texture_health,       &texture_block,        &texture_grenade,
        &texture_ammo_semi,  &texture_ammo_smg,     &texture_ammo_shotgun, &texture_zoom_semi,
        &texture_zoom_smg,   &texture_zoom_shotgun, &texture_white,        &texture_target,
        &texture_indicator,  &texture_player,       &texture_medical,      &texture_intel,
        &texture_command,    &texture_tracer,       &texture_ui_wait,      &texture_ui_join,
        &texture_ui_reload,  &texture_ui_bg,        &texture_ui_input,     &texture_ui_box_empty,
        &texture_ui_box_check, &texture_ui_collapsed, &texture_ui_expanded, &texture_ui_flags,
        &texture_ui_alert,   &texture_color_palette, &texture_minimap,     &texture_fog,
        &texture_dummy,
    };
    // The pixels must still be there after the upload: the records keep their copy in memory
    // beside the GL texture.
    for (const Texture* t : loaded) {
        EXPECT_NE(t->name, 0u);
        EXPECT_NE(t->pixels, nullptr);
        EXPECT_GT(t->width, 0u);
    }
    EXPECT_EQ(texture_target.width, 16u);
    EXPECT_EQ(texture_dummy.width, 1u);

    // The GL copy of the palette is the palette's pixels.
    std::vector<uint8_t> want(64 * 64 * 4), got(64 * 64 * 4);
    texture_palette_pixels(want.data());
    glBindTexture(GL_TEXTURE_2D, texture_color_palette.name);
    // Reads level 0 back as tightly packed RGBA, 64 * 64 * 4 = 16384 bytes, the size of both
    // vectors.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    // Nearest sampling keeps neighbouring swatches from running into each other; the flags image
    // below is smoothed instead.
    EXPECT_EQ(min_filter, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, texture_ui_flags.name);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR);
    // Later tests draw plain rectangles and count on no texture being bound.
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(got, want);
}

TEST_F(Hud2d, SizesFollowTheImplementationsLimits) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // glGetString can return null, which counts as no support. The search leaves out the GL_
    // prefix, as a partial match is enough.
    bool npot = extensions && std::strstr(extensions, "ARB_texture_non_power_of_two");
    struct Case {
        uint32_t width, height;
        int min_limit;
        uint32_t want_width, want_height;
    };
    // Twice what the driver accepts, whatever that is: a maximum of 16384 gives 32768. A height of
    // 1 keeps the buffer small.
    const uint32_t wide = uint32_t(max_size) * 2;
    const Case cases[] = {
        {100, 60, 0, npot ? 100u : 128u, npot ? 60u : 64u},
        {wide, 1, 0, uint32_t(max_size), 1},
        {wide, 1, int(wide), wide, 1},  // a minimum limit above the implementation's wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " limit " << c.min_limit);
        Texture t{c.width, c.height, 0, static_cast<uint8_t*>(std::calloc(size_t(c.width) * c.height, 4))};
        // A minimum of 0 leaves the driver's own limit in force; a larger value replaces it, as in
        // the last case.
        texture_resize_pow2(&t, c.min_limit);
        EXPECT_EQ(t.width, c.want_width);
        EXPECT_EQ(t.height, c.want_height);
        std::free(t.pixels);
    }
}

TEST_F(Hud2d, ImagesShowTheirRegionTintedByTheColour) {
    // Four different colours make a flip, a swap of axes or a wrong region visible.
    Texture q = quadrants();
    glColor3f(1, 1, 1);
    texture_draw(&q, 100, 500, 100, 100, 0, 0, 1, 1);        // whole image: top-left corner at (100, 500)
    texture_draw(&q, 300, 500, 100, 100, 0, 0, 0.5f, 0.5f);  // the top-left quarter only
    // The last two numbers are the region's size, not its far corner. Starting at 0.5 with size
    // 0.5 picks the white bottom-right quarter; read as a corner, the region would be empty.
    texture_draw(&q, 500, 500, 100, 100, 0.5f, 0.5f, 0.5f, 0.5f);
    glColor3f(1, 1, 0);
    // White times the current colour is that colour, so this shows the tint alone.
    texture_draw(&texture_white, 100, 300, 50, 50, 0, 0, 1, 1);
    glColor3f(1, 1, 1);
    Frame f = read();

    EXPECT_TRUE(colour_is(f, 125, 475, 255, 0, 0));  // image top (v = 0) is drawn at the top
    EXPECT_TRUE(colour_is(f, 175, 475, 0, 255, 0));
    EXPECT_TRUE(colour_is(f, 125, 425, 0, 0, 255));
    EXPECT_TRUE(colour_is(f, 175, 425, 255, 255, 255));
    EXPECT_TRUE(colour_is(f, 101, 401, 0, 0, 255));  // extends down to y - h
    // The image covers rows 400 to 499 and columns 100 to 199, so this pixel and the next one
    // tested lie just outside it.
    EXPECT_TRUE(colour_is(f, 100, 399, 0, 0, 0));
    EXPECT_TRUE(colour_is(f, 200, 450, 0, 0, 0));
    // Points 2 pixels inside the border must be pure red. Smoothed sampling would mix in the
    // neighbouring quarter there: x = 398 reads u = 0.4925, close to the green half.
    for (int x : {302, 350, 398})
        for (int y : {402, 450, 498})
            EXPECT_TRUE(colour_is(f, x, y, 255, 0, 0));
    EXPECT_TRUE(colour_is(f, 550, 450, 255, 255, 255));
    EXPECT_TRUE(colour_is(f, 125, 275, 255, 255, 0));
    glDeleteTextures(1, &q.name);
    std::free(q.pixels);

    // Texturing and blending are switched off again.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    // If either stayed on, it would alter whatever is drawn next, such as a plain rectangle.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Hud2d, PlainAndRotatedRectanglesCoverTheirArea) {
    glColor3f(0, 1, 0);
    texture_draw_empty(10, 100, 50, 30);  // nothing bound: a plain rectangle
    glColor3f(1, 0, 1);
    // The position is the centre here, not the top-left corner as in texture_draw. Turned upright,
    // the bar covers about x 390 to 410 and y 200 to 400.
    texture_draw_rotated(400, 300, 200, 20, 3.14159265f / 2);  // a bar turned upright
    glColor3f(0, 0, 1);
    texture_draw_rotated(600, 300, 100, 10, 3.14159265f / 4);
    glColor3f(1, 1, 1);
    Frame f = read();

    // The rectangle fills columns 10 to 59 and rows 70 to 99. Two opposite corners are tested,
    // then one pixel beyond the right, top and bottom edges.
    EXPECT_TRUE(colour_is(f, 10, 70, 0, 255, 0));
    EXPECT_TRUE(colour_is(f, 59, 99, 0, 255, 0));
    EXPECT_TRUE(colour_is(f, 60, 85, 0, 0, 0));
    EXPECT_TRUE(colour_is(f, 30, 100, 0, 0, 0));
    EXPECT_TRUE(colour_is(f, 30, 69, 0, 0, 0));

    EXPECT_TRUE(colour_is(f, 400, 395, 255, 0, 255));
    EXPECT_TRUE(colour_is(f, 400, 205, 255, 0, 255));
    EXPECT_TRUE(colour_is(f, 420, 300, 0, 0, 0));
    // 80 pixels from the centre lies within the bar's half length of 100, so this pixel would be
    // lit if the bar had not been turned.
    EXPECT_TRUE(colour_is(f, 480, 300, 0, 0, 0));
    // Counter-clockwise by 45 degrees: up and to the right.
    EXPECT_TRUE(colour_is(f, 630, 330, 0, 0, 255));
    // Both lit points are about 42 pixels from the centre, within the half length of 50. The
    // mirrored point (630, 270) would be lit instead if the angle ran clockwise.
    EXPECT_TRUE(colour_is(f, 570, 270, 0, 0, 255));
    EXPECT_TRUE(colour_is(f, 630, 270, 0, 0, 0));
}

TEST_F(Hud2d, UndecodablePngLeavesAnUntexturedTexture) {
    const char* path = "hud2d_broken.png";
    FILE* out = std::fopen(path, "wb");
    ASSERT_NE(out, nullptr);
    // A correct PNG signature followed by junk, so the refusal does not hang on the first bytes
    // alone.
    std::fputs("\x89PNG\r\n\x1a\n broken", out);
    std::fclose(out);
    Texture t{};
    LogCapture log;
    EXPECT_FALSE(texture_create(&t, path));
    // Removed before the checks, so that a failing one leaves no file behind.
    std::remove(path);
    EXPECT_NE(log.text().find("Could not load texture ("), std::string::npos) << log.text();
    EXPECT_EQ(t.name, 0u);
    glColor3f(1, 0.5f, 0);
    // Name 0 means no texture, so the area is filled with the current colour: 0.5 becomes 127 or
    // 128, within the tolerance.
    texture_draw(&t, 100, 200, 40, 40, 0, 0, 1, 1);
    glColor3f(1, 1, 1);
    EXPECT_TRUE(colour_is(read(), 120, 180, 255, 127, 0));
}

TEST_F(Hud2d, TextSitsBelowItsTopLeftAndIsAsWideAsMeasured) {
    const float size = 32;
    glColor3f(1, 1, 1);
    font_render("HELLO", 100, 400, size);
    font_render("AB\nCD", 100, 200, size);
    Frame f = read();

    // The other text hangs down from y 200, so a search from 300 upwards sees HELLO alone.
    Box hello = lit_box(f, 0, 300, kWidth, kHeight);
    ASSERT_FALSE(hello.empty());
    float length = font_length("HELLO", size);
    EXPECT_GE(hello.x0, 100);
    EXPECT_LE(hello.x0, 106);
    EXPECT_LE(hello.x1, 100 + int(length));
    // The last glyph may end short of the measured length, but by less than 24 pixels, three
    // quarters of the size.
    EXPECT_GT(hello.x1, 100 + int(length) - int(size * 0.75f));
    // Capitals stand on the baseline, 0.75 of the size under the top.
    EXPECT_LE(hello.y1, 400);
    EXPECT_NEAR(hello.y0, 400 - 0.75f * size, 2.0f);

    // The lines are parted at 200 - 32 + 1 = 169. Their baselines are expected near 176 and 144,
    // one on each side.
    Box first = lit_box(f, 0, 200 - int(size) + 1, kWidth, 300);
    Box second = lit_box(f, 0, 100, kWidth, 200 - int(size) + 1);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(first.y0 - second.y0, size, 1.0f);  // the second line one size lower
    // A and C begin at slightly different distances from their left edge, hence the tolerance.
    EXPECT_NEAR(first.x0, second.x0, 3.0f);         // both from the left edge
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(Hud2d, LengthTakesTheLongestLineAndSkipsHighBytes) {
    const float size = 20;
    float ab = font_length("AB", size);
    float cdef = font_length("CDEF", size);
    // A length is the glyph advances plus a margin of an eighth of the size, 2.5 at size 20. With
    // the margin taken off, four glyphs must be twice as wide as two.
    EXPECT_NEAR(cdef - 0.125f * size, 2 * (ab - 0.125f * size), 0.01f);  // monospaced
    EXPECT_FLOAT_EQ(font_length("AB\nCDEF", size), cdef);
    EXPECT_FLOAT_EQ(font_length("CDEF\nAB", size), cdef);
    EXPECT_FLOAT_EQ(font_length("", size), 0.125f * size);
    // The control byte adds no width either. The literal is split because \x01B would be read as a
    // single escape.
    EXPECT_FLOAT_EQ(font_length("A\x80\xff\x01" "B", size), ab);

    // High bytes draw nothing either.
    glColor3f(1, 1, 1);
    font_render("\xc4\xe9\xff\x80", 100, 300, size);
    EXPECT_TRUE(lit_box(read(), 0, 0, kWidth, kHeight).empty());

    // The UI kit's metrics at the window height: 16 px at 600.
    EXPECT_EQ(font_ui_text_height(), 16);
    EXPECT_EQ(font_ui_text_width("AB", 0), int(std::ceil(font_length("AB", 16))));
    // The last argument limits how many characters are measured: 2 counts only AB, while the 0
    // above takes the whole string.
    EXPECT_EQ(font_ui_text_width("ABCDEF", 2), int(std::ceil(font_length("AB", 16))));
}

TEST_F(Hud2d, AtlasesAreCachedPerFontAndSizeUntilReset) {
    LogCapture log;
    font_select(FONT_TERMINAL);
    // The log lines below appear only when an atlas is built. The cache lasts across tests, so no
    // other test here should look up these pairs of font and size first.
    Font* terminal = font_find(16);
    ASSERT_NE(terminal, nullptr);
    std::string first = log.text();
    // This font is built at 1.5 times the requested size: 16 becomes 24, and 24 becomes the 36
    // below.
    EXPECT_NE(first.find("[size 24.000000] type: 1"), std::string::npos) << first;
    EXPECT_NE(first.find("font texsize: "), std::string::npos) << first;
    EXPECT_EQ(font_find(16), terminal);
    EXPECT_NE(font_find(24), terminal);  // 36 px: another atlas
    font_select(FONT_FIXEDSYS);
    Font* fixed = font_find(24);  // the same 24 px, but the other font
    EXPECT_NE(fixed, terminal);
    EXPECT_EQ(fixed->width * fixed->height > 0, true);
    std::string before_reset = log.text();
    // One line per atlas built: Terminal at 16 and 24, Fixedsys at 24. The repeated lookup of
    // Terminal 16 must not add a fourth.
    size_t lines = 0;
    for (size_t at = 0; (at = before_reset.find("font texsize", at)) != std::string::npos; at++)
        lines++;
    EXPECT_EQ(lines, 3u);

    // The GL name is copied first, so that the font record is not read after the reset.
    GLuint fixed_texture = fixed->texture;
    font_reset();
    EXPECT_FALSE(glIsTexture(fixed_texture));
    font_select(FONT_TERMINAL);
    ASSERT_NE(font_find(16), nullptr);
    // Looks only at what was logged since the reset; the first build of the same atlas would
    // otherwise satisfy the search.
    std::string after = log.text().substr(before_reset.size());
    EXPECT_NE(after.find("[size 24.000000] type: 1"), std::string::npos) << after;

    // An unknown type or a size that is not positive has no atlas: nothing drawn, width 0.
    font_select(7);
    EXPECT_EQ(font_find(16), nullptr);
    EXPECT_EQ(font_length("AB", 16), 0.0f);
    // Back to a valid font, so that the null results below come from the size and not from the
    // type.
    font_select(FONT_FIXEDSYS);
    EXPECT_EQ(font_find(0), nullptr);
    EXPECT_EQ(font_find(-5), nullptr);
}

TEST_F(Hud2d, LongTextIsDrawnWhole) {
    // 400 glyphs in four lines: more than one vertex buffer holds.
    std::string line(100, 'M');
    std::string text = line + "\n" + line + "\n" + line + "\n" + line;
    const float size = 8;
    glColor3f(1, 1, 1);
    font_render(text.c_str(), 0, 300, size);
    Frame f = read();
    float length = font_length(text.c_str(), size);
    // The line must fit the window, or its end would be cut off and the last check would mean
    // nothing.
    ASSERT_LT(length, float(kWidth));
    // Line four occupies rows 268 to 275, from 300 - 4 * 8 up to but not including 300 - 3 * 8.
    Box last = lit_box(f, 0, 300 - 4 * int(size), kWidth, 300 - 3 * int(size));
    ASSERT_FALSE(last.empty());
    EXPECT_GT(last.x1, int(length) - int(size));  // the last line is there to its end
}

// One screen of everything, saved for a look: build/hud2d_scene.png.
TEST_F(Hud2d, SceneOfImagesRectanglesAndTexts) {
    glColor3f(1, 1, 1);
    texture_draw(&texture_ui_bg, 0, 600, 800, 600, 0, 0, 1, 1);
    glColor4f(0, 0, 0, 0.6f);
    // Blending is switched on by hand for the see-through panel, since texture_draw leaves it off.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    texture_draw_empty(20, 580, 760, 560);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    texture_draw(&texture_splash, 40, 560, 320, 240, 0, 0, 1, 1);
    const Texture* icons[] = {&texture_health, &texture_block, &texture_grenade, &texture_ammo_semi,
                              &texture_ammo_smg, &texture_ammo_shotgun, &texture_medical, &texture_intel,
                              &texture_command, &texture_ui_alert};
    float x = 40;
    for (const Texture* icon : icons) {
        texture_draw(icon, x, 300, 48, 48, 0, 0, 1, 1);
        // 48 pixels of icon and a gap of 8. The tenth icon ends at 40 + 9 * 56 + 48 = 592, short
        // of the palette at 600.
        x += 56;
    }
    texture_draw(&texture_color_palette, 600, 200, 128, 128, 0, 0, 1, 1);
    texture_draw(&texture_ui_flags, 400, 560, 126, 84, 0, 0, 0.0703125f * 3, 0.046875f * 3);
    glColor3f(0, 1, 1);
    // texture_draw_rotated takes no texture, so the caller binds one and switches texturing and
    // blending on, then undoes all three.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, texture_player.name);
    texture_draw_rotated(480, 400, 48, 48, 0.6f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 0.85f, 0.2f);
    font_render("DELVORA 2D LAYER", 40, 240, 27);
    glColor3f(1, 1, 1);
    font_render("Fixedsys 18: The quick brown fox\njumps over the lazy dog 0123456789", 40, 200, 18);
    font_select(FONT_TERMINAL);
    glColor3f(0.4f, 1, 0.4f);
    font_render("Terminal 8: chat line, kill feed", 40, 140, 8);
    font_render("Terminal 18: PING: 42ms", 40, 120, 18);
    font_select(FONT_FIXEDSYS);
    glColor3f(1, 0.3f, 0.3f);
    font_render("53", 420, 120, 53);
    glColor3f(1, 1, 1);
    Frame f = read("hud2d_scene.png");
    // Checks only the band of the title, which hangs from y 240 with size 27; the rest of the
    // scene is for the eye.
    EXPECT_FALSE(lit_box(f, 40, 212, 400, 240).empty());
}

}  // namespace
