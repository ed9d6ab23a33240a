// menus_test.cpp — the menus' rules that need no window: where a suggestion slider sits and
// what it shows, and the text of a key's button.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "core/config.h"
#include "ui/hud_settings.h"
#include "ui/key_names.h"

namespace {

// Checks two text rules of the menus against tables of cases. The slider test loads the setting
// descriptors, finds one by its exact label through this linear search, asks for the suggestion
// index of a value and formats the suggestion at that index. The key test runs each key twice,
// first with system_names installed as the source of names and then with none, so both the
// system's name and the built-in one are seen. An unknown label gives null, which the slider test
// asserts against before using the result.
const SettingDescriptor* descriptor(const char* label) {
    for (int i = 0; i < config_descriptors.count; i++) {
        const SettingDescriptor* d = list_at<SettingDescriptor>(&config_descriptors, i);
        if (std::strcmp(d->label, label) == 0)
            return d;
    }
    return nullptr;
}

TEST(SettingsMenu, SuggestionSliderSitsOnTheLargestSuggestionNotAboveTheValue) {
    config_defaults();
    config_load();  // the descriptors, from the run folder's config.ini
    struct Case {
        const char* label;
        int value;
        int index;
        const char* shown;
    };
    // Values need not be suggestions themselves: 1079 for the height falls back to 1024, and 99
    // samples stay on the last entry, 16x. A value under the first suggestion still gives index 0,
    // so the index can be used on the list directly.
    const Case cases[] = {
        {"Multisamples", 6, 2, "4x MSAA"},  // between suggestions: the one below
        {"Multisamples", 0, 0, "No MSAA"},
        {"Multisamples", 16, 4, "16x MSAA"},
        {"Multisamples", 99, 4, "16x MSAA"},
        {"Game width", 500, 0, "640px"},  // below every suggestion: the first
        {"Game width", 800, 1, "default: 800px"},
        {"Game height", 1079, 4, "1024px"},
        {"V-Sync", 1, 1, "enabled"},
        {"V-Sync", 120, 3, "max 120 fps"},
        {"V-Sync", 0, 0, "disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.value));
        const SettingDescriptor* d = descriptor(c.label);
        ASSERT_NE(d, nullptr);
        const int index = settings_suggestion_index(*d, c.value);
        EXPECT_EQ(index, c.index);
        char shown[32];
        d->format(shown, sizeof shown, d->suggestions[index], index);
        EXPECT_STREQ(shown, c.shown);
    }
}

// Plays the window system's part with three names; null for other keys makes key_names_text fall
// back to its own.
const char* system_names(int key) {
    switch (key) {
    case GLFW_KEY_W: return "w";
    case GLFW_KEY_SEMICOLON: return "ö";  // a layout's own character: kept as the system names it
    case GLFW_KEY_X: return "a very long name the window system might give a key";
    default: return nullptr;
    }
}

TEST(ControlsMenu, KeyButtonsShowTheSystemsNameElseOurOwn) {
    struct Case {
        int key;
        const char* with_system;
        const char* without;
    };
    // Keys that neither source can name, such as 0, -1 and 1000, show their number instead.
    const Case cases[] = {
        {GLFW_KEY_W, "W", "W"},  // a single letter in upper case
        {GLFW_KEY_SEMICOLON, "ö", ";"},
        {GLFW_KEY_X, "a very long name the window sys", "X"},  // 31 characters at most
        {GLFW_KEY_SPACE, "Space", "Space"},
        {GLFW_KEY_LEFT_SHIFT, "Left Shift", "Left Shift"},
        {GLFW_KEY_UP, "Up", "Up"},
        {GLFW_KEY_F5, "F5", "F5"},
        {GLFW_KEY_F12, "F12", "F12"},
        {GLFW_KEY_KP_7, "Keypad 7", "Keypad 7"},
        {GLFW_KEY_KP_ADD, "Keypad +", "Keypad +"},
        {GLFW_KEY_ESCAPE, "Escape", "Escape"},
        {0, "Key 0", "Key 0"},
        {-1, "Key -1", "Key -1"},
        {1000, "Key 1000", "Key 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        char text[32];
        key_names_install(system_names);
        key_names_text(c.key, text, sizeof text);
        EXPECT_STREQ(text, c.with_system);
        // Null removes the source, so the same key now shows the built-in name. It also leaves
        // nothing installed once the loop ends.
        key_names_install(nullptr);
        key_names_text(c.key, text, sizeof text);
        EXPECT_STREQ(text, c.without);
    }
    // Four bytes hold three characters and the terminator, so "Left Shift" is cut to "Lef": the
    // limit comes from the size passed in, just as 32 bytes gave 31 characters above.
    char small[4];
    key_names_text(GLFW_KEY_LEFT_SHIFT, small, sizeof small);
    EXPECT_STREQ(small, "Lef");
}

}  // namespace
