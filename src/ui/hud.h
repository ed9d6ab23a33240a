// hud.h — the screen record every window event and frame goes through, and the switch between screens.
#pragma once

// The immediate-mode UI kit's context; a screen without menus has none.
struct UiContext;
// A loaded texture (the UI kit asks a screen for its icons through `ui_image`).
struct Texture;

// One screen's entry points; any entry may be empty and its caller then skips it.
struct Hud {
    void (*init)();
    void (*render_3d)();
    void (*render_2d)(UiContext* ui, float scale_x, float scale_y);
    // binding id (0 for an unbound key), action (0 press, 1 release, 2 repeat), ctrl, window key code
    void (*on_key)(int id, int action, int ctrl, int key);
    void (*on_mouse_location)(double x, double y);
    // button 0 left, 1 middle, 2 right; action 0 press, 1 release
    void (*on_mouse_click)(double x, double y, int button, int action, int ctrl);
    void (*on_scroll)(double y_offset);
    // No input source produces touches; kept so the record has the kit's full shape.
    void (*on_touch)(int finger, double x, double y, int action);
    Texture* (*ui_image)(int image_id);
    unsigned char shows_world;      // the world is drawn and simulated only while set
    unsigned char show_view_model;  // rewritten by the in-game 2D layer every frame
    UiContext* ui;
};

// What the window layer and set_hud hand to a screen's UI context; ui/ui_kit fills them in at
// start-up, and a screen without a context gets none of it. Any hook may be empty.
struct UiKitHooks {
    void (*setup)(UiContext* ui);  // clear the context, install text metrics and the style
    void (*mouse_move)(UiContext* ui, int x, int y);
    void (*mouse_down)(UiContext* ui, int x, int y, int button_bit);
    void (*mouse_up)(UiContext* ui, int x, int y, int button_bit);
    void (*scroll)(UiContext* ui, int dx, int dy);
    void (*key_down)(UiContext* ui, int ui_key);
    void (*key_up)(UiContext* ui, int ui_key);
    void (*text)(UiContext* ui, const char* text);  // appended, cut to what fits
    // Every key of the keyboard by its window key code, bound or not (repeats count as down): a
    // kit with text editing of its own (arrows, Delete, Home, End, Tab, Ctrl) reads these.
    void (*raw_key)(UiContext* ui, int window_key, bool down);
};
extern UiKitHooks ui_kit;

// The UI kit's key codes for the hidden text-editing bindings, and its mouse-button bits.
enum UiKey : int {
    UI_KEY_SHIFT = 1,
    UI_KEY_BACKSPACE = 8,
    UI_KEY_RETURN = 16,
};
enum UiMouseBit : int {
    UI_MOUSE_LEFT = 1,
    UI_MOUSE_RIGHT = 2,
    UI_MOUSE_MIDDLE = 4,
};

// What the app tells the screens once a frame, before its input reaches them: screens never
// read the window system themselves.
struct HudFrame {
    float now;  // seconds of the frame clock
    int fps;    // frames per second, from the last frame's length
};
extern HudFrame hud_frame;

// Whether the active screen wants the pointer captured for mouse look. set_hud frees it before
// the screen's init; the window layer applies the wish while the window has the focus and frees
// the pointer whenever it loses the focus.
enum HudCursor : int { HUD_CURSOR_FREE = 0, HUD_CURSOR_CAPTURED = 1 };
void hud_cursor_set(HudCursor cursor);
HudCursor hud_cursor_wanted();

// The UI kit's text height for a window of this height: 16 pixels at 600, scaled, rounded.
int hud_text_height(int window_height);

// The screen's 2D layer in a width × height window at time now: render_2d with the scales
// width / 800 and height / 600, inside a frame of its UI context when it has one.
void hud_render_2d(Hud* hud, int width, int height, float now);

// Clears every toggle binding's state, makes the record active, sets up its UI context when
// it has one, then runs its `init`.
void set_hud(Hud* hud);
// The active screen, or none before start-up activates the server browser (events that
// arrive earlier are dropped).
Hud* hud_active();
