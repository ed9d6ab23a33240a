// key_names.cpp — key names for the controls menu.
#include "ui/key_names.h"

#include <GLFW/glfw3.h>

#include <cstdio>

#include "core/text.h"

namespace {

// Turns a window key code into display text by trying several sources in turn. The installed namer
// is asked first, so its localized names win; the fixed table, the function-key and keypad-digit
// ranges and the printable range follow, and the bare code number is the last resort. The namer is
// the only state kept and is read on every lookup, so a replacement takes effect at the next call.
struct KeyNamesState {
    KeyNameFunction system_name;
};
KeyNamesState key_names;

// The keys the window system names nothing (it only names the printable ones).
struct NamedKey {
    int key;
    const char* name;
};
constexpr NamedKey kNamedKeys[] = {
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_ESCAPE, "Escape"},
    {GLFW_KEY_ENTER, "Enter"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "Backspace"},
    {GLFW_KEY_INSERT, "Insert"},
    {GLFW_KEY_DELETE, "Delete"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_PAGE_UP, "Page Up"},
    {GLFW_KEY_PAGE_DOWN, "Page Down"},
    {GLFW_KEY_HOME, "Home"},
    {GLFW_KEY_END, "End"},
    {GLFW_KEY_CAPS_LOCK, "Caps Lock"},
    {GLFW_KEY_SCROLL_LOCK, "Scroll Lock"},
    {GLFW_KEY_NUM_LOCK, "Num Lock"},
    {GLFW_KEY_PRINT_SCREEN, "Print Screen"},
    {GLFW_KEY_PAUSE, "Pause"},
    {GLFW_KEY_KP_DECIMAL, "Keypad ."},
    {GLFW_KEY_KP_DIVIDE, "Keypad /"},
    {GLFW_KEY_KP_MULTIPLY, "Keypad *"},
    {GLFW_KEY_KP_SUBTRACT, "Keypad -"},
    {GLFW_KEY_KP_ADD, "Keypad +"},
    {GLFW_KEY_KP_ENTER, "Keypad Enter"},
    {GLFW_KEY_KP_EQUAL, "Keypad ="},
    {GLFW_KEY_LEFT_SHIFT, "Left Shift"},
    {GLFW_KEY_LEFT_CONTROL, "Left Ctrl"},
    {GLFW_KEY_LEFT_ALT, "Left Alt"},
    {GLFW_KEY_LEFT_SUPER, "Left Super"},
    {GLFW_KEY_RIGHT_SHIFT, "Right Shift"},
    {GLFW_KEY_RIGHT_CONTROL, "Right Ctrl"},
    {GLFW_KEY_RIGHT_ALT, "Right Alt"},
    {GLFW_KEY_RIGHT_SUPER, "Right Super"},
    {GLFW_KEY_MENU, "Menu"},
};

// Printable keys carry their upper-case ASCII code (the binding table's rule).
bool printable(int key) {
    // Codes 33 to 96 pass. Space (32) is left out because it would show as a blank; the table
    // names it.
    return key > GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT;
}

const char* own_name(int key) {
    for (const NamedKey& k : kNamedKeys)
        if (k.key == key)
            return k.name;
    return nullptr;
}

}  // namespace

void key_names_install(KeyNameFunction name) {
    key_names.system_name = name;
}

void key_names_text(int key, char* out, size_t size) {
    char text[32];
    // Until a namer is installed the pointer is null; that, a null name and an empty name all lead
    // to the fallbacks below.
    const char* name = key_names.system_name ? key_names.system_name(key) : nullptr;
    if (name && name[0]) {
        text_copy(text, name);
        // Only a lone ASCII letter is raised: "q" becomes "Q", while a longer name or a multi-byte
        // character stays as delivered.
        if (text[0] >= 'a' && text[0] <= 'z' && text[1] == 0)
            text[0] = char(text[0] - 'a' + 'A');
    } else if (const char* own = own_name(key)) {
        text_copy(text, own);
    } else if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) {
        // The function keys have consecutive codes: F5 is 294, so 294 - 290 + 1 gives 5.
        std::snprintf(text, sizeof text, "F%i", key - GLFW_KEY_F1 + 1);
    } else if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9) {
        std::snprintf(text, sizeof text, "Keypad %i", key - GLFW_KEY_KP_0);
    } else if (printable(key)) {
        std::snprintf(text, sizeof text, "%c", char(key));
    } else {
        std::snprintf(text, sizeof text, "Key %i", key);
    }
    text_copy(out, size, text);
}
