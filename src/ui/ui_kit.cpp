// ui_kit.cpp — Dear ImGui as the menus' UI kit: contexts, the shared font atlas at the window's
// text height, the style, the window's events, and the drawing through the OpenGL 2 back end.
#include "ui/ui_kit.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/log.h"
#include "ui/hud.h"

// One window event as the hooks receive it, kept until a frame takes it.
struct UiEvent {
    enum Kind : uint8_t { MOVE, BUTTON, KEY, CHAR, WHEEL } kind;
    bool down;
    int code;    // button, window key code or character
    float x, y;  // position or wheel steps
};

constexpr int kMaxEvents = 256;

struct UiContext {
    ImGuiContext* imgui;
    float last_time;
    bool ctrl[2], shift[2], alt[2];  // left and right keys held
    // The kit reads a button or key once a frame: a press and its release in one frame would be
    // lost, so a second change of the same one waits for the next frame.
    UiEvent events[kMaxEvents];
    int event_count;
};

namespace {

constexpr const char* kFontPath = "fonts/Fixedsys.ttf";

// The one font atlas every context shares, baked at the window's text height.
struct UiKitState {
    ImFontAtlas* atlas;
    void* font_data;  // the TTF file, kept for rebuilds
    int font_size;
    int font_pixels;  // the size the atlas was baked at; 0 before the first bake
    GLuint texture;
};
UiKitState kit;

void use(UiContext* ui) {
    ImGui::SetCurrentContext(ui->imgui);
}

// Bakes the atlas at the text height of a window of this height and uploads it.
void bake_font(int height) {
    const int pixels = hud_text_height(height > 0 ? height : 600);
    if (pixels == kit.font_pixels && kit.atlas->IsBuilt())
        return;
    kit.atlas->Clear();
    if (kit.font_data) {
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        static const ImWchar kLatin[] = {0x0020, 0x00FF, 0};
        kit.atlas->AddFontFromMemoryTTF(kit.font_data, kit.font_size, float(pixels), &config, kLatin);
    } else {
        ImFontConfig config;
        config.SizePixels = float(pixels);
        kit.atlas->AddFontDefault(&config);
    }
    unsigned char* pixels_rgba = nullptr;
    int w = 0, h = 0;
    kit.atlas->GetTexDataAsRGBA32(&pixels_rgba, &w, &h);
    if (!kit.texture)
        glGenTextures(1, &kit.texture);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, kit.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_rgba);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    kit.atlas->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(kit.texture)));
    kit.atlas->ClearTexData();
    kit.font_pixels = pixels;
}

// The style of every menu: the kit's dark look with the panel, hovered button and scroll thumb
// colours of the design.
void setup(UiContext* ui) {
    use(ui);
    ImGuiIO& io = ImGui::GetIO();
    io.ClearInputCharacters();
    for (bool& k : io.KeysDown)
        k = false;
    for (bool& b : io.MouseDown)
        b = false;
    ui->ctrl[0] = ui->ctrl[1] = ui->shift[0] = ui->shift[1] = ui->alt[0] = ui->alt[1] = false;
    ui->event_count = 0;
    ImGuiStyle& style = ImGui::GetStyle();
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.Colors[ImGuiCol_WindowBg] = ImVec4(10 / 255.0f, 10 / 255.0f, 10 / 255.0f, 192 / 255.0f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(95 / 255.0f, 95 / 255.0f, 70 / 255.0f, 1.0f);
    style.Colors[ImGuiCol_ScrollbarGrab] = ImVec4(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1.0f);
    style.WindowRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.ScrollbarRounding = 0.0f;
    style.GrabRounding = 0.0f;
}

void apply_move(UiContext* ui, float x, float y) {
    use(ui);
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

int button_of(int bit) {
    return bit == UI_MOUSE_RIGHT ? 1 : (bit == UI_MOUSE_MIDDLE ? 2 : 0);
}

void apply_button(UiContext* ui, int button, bool down, float x, float y) {
    use(ui);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[button] = down;
}

void apply_wheel(UiContext* ui, float dx, float dy) {
    use(ui);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseWheel += dy;
    io.MouseWheelH += dx;
}

void apply_char(UiContext* ui, int c) {
    use(ui);
    ImGui::GetIO().AddInputCharacter(unsigned(c));
}

void apply_key(UiContext* ui, int key, bool down) {
    use(ui);
    ImGuiIO& io = ImGui::GetIO();
    if (key >= 0 && key < int(IM_ARRAYSIZE(io.KeysDown)))
        io.KeysDown[key] = down;
    switch (key) {
    case GLFW_KEY_LEFT_CONTROL: ui->ctrl[0] = down; break;
    case GLFW_KEY_RIGHT_CONTROL: ui->ctrl[1] = down; break;
    case GLFW_KEY_LEFT_SHIFT: ui->shift[0] = down; break;
    case GLFW_KEY_RIGHT_SHIFT: ui->shift[1] = down; break;
    case GLFW_KEY_LEFT_ALT: ui->alt[0] = down; break;
    case GLFW_KEY_RIGHT_ALT: ui->alt[1] = down; break;
    default: break;
    }
    io.KeyCtrl = ui->ctrl[0] || ui->ctrl[1];
    io.KeyShift = ui->shift[0] || ui->shift[1];
    io.KeyAlt = ui->alt[0] || ui->alt[1];
}

void apply(UiContext* ui, const UiEvent& e) {
    switch (e.kind) {
    case UiEvent::MOVE: apply_move(ui, e.x, e.y); break;
    case UiEvent::BUTTON: apply_button(ui, e.code, e.down, e.x, e.y); break;
    case UiEvent::KEY: apply_key(ui, e.code, e.down); break;
    case UiEvent::CHAR: apply_char(ui, e.code); break;
    case UiEvent::WHEEL: apply_wheel(ui, e.x, e.y); break;
    }
}

// The events for the next frame: all of them up to the second change of one button or key.
void take_events(UiContext* ui) {
    uint32_t buttons = 0;
    int keys[64];
    int key_count = 0;
    int taken = 0;
    for (; taken < ui->event_count; taken++) {
        const UiEvent& e = ui->events[taken];
        if (e.kind == UiEvent::BUTTON) {
            if (buttons & (1u << e.code))
                break;
            buttons |= 1u << e.code;
        } else if (e.kind == UiEvent::KEY) {
            bool seen = false;
            for (int i = 0; i < key_count; i++)
                seen = seen || keys[i] == e.code;
            if (seen || key_count == 64)
                break;
            keys[key_count++] = e.code;
        }
        apply(ui, e);
    }
    std::memmove(ui->events, ui->events + taken, sizeof(UiEvent) * size_t(ui->event_count - taken));
    ui->event_count -= taken;
}

void push(UiContext* ui, const UiEvent& e) {
    if (ui->event_count == kMaxEvents) {
        // A flood between two frames: the oldest change is applied now rather than lost.
        apply(ui, ui->events[0]);
        std::memmove(ui->events, ui->events + 1, sizeof(UiEvent) * size_t(kMaxEvents - 1));
        ui->event_count--;
    }
    ui->events[ui->event_count++] = e;
}

void mouse_move(UiContext* ui, int x, int y) {
    push(ui, UiEvent{UiEvent::MOVE, false, 0, float(x), float(y)});
}

void mouse_down(UiContext* ui, int x, int y, int bit) {
    push(ui, UiEvent{UiEvent::BUTTON, true, button_of(bit), float(x), float(y)});
}

void mouse_up(UiContext* ui, int x, int y, int bit) {
    push(ui, UiEvent{UiEvent::BUTTON, false, button_of(bit), float(x), float(y)});
}

// The window layer hands the wheel on as the old kit's steps: 50 per notch, down positive.
void scroll(UiContext* ui, int dx, int dy) {
    push(ui, UiEvent{UiEvent::WHEEL, false, 0, -float(dx) / 50.0f, -float(dy) / 50.0f});
}

void text(UiContext* ui, const char* typed) {
    // Characters arrive one byte each (Latin-1), pasted text as it is.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(typed); *c; c++)
        if (*c >= 32 && *c != 127)
            push(ui, UiEvent{UiEvent::CHAR, false, *c, 0.0f, 0.0f});
}

void raw_key(UiContext* ui, int key, bool down) {
    push(ui, UiEvent{UiEvent::KEY, down, key, 0.0f, 0.0f});
}

void map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

}  // namespace

UiKitSizes ui_kit_sizes(float s) {
    return UiKitSizes{int(10 * s - 5), int(8 * s - 4), int(48 * s - 24), int(12 * s), int(8 * s)};
}

void ui_kit_install() {
    ui_kit.setup = setup;
    ui_kit.mouse_move = mouse_move;
    ui_kit.mouse_down = mouse_down;
    ui_kit.mouse_up = mouse_up;
    ui_kit.scroll = scroll;
    ui_kit.key_down = nullptr;  // the raw keys carry Enter, Backspace and Shift as well
    ui_kit.key_up = nullptr;
    ui_kit.text = text;
    ui_kit.raw_key = raw_key;
}

UiContext* ui_kit_create() {
    if (!kit.atlas) {
        kit.atlas = IM_NEW(ImFontAtlas)();
        size_t size = 0;
        kit.font_data = file_load(kFontPath, &size);
        kit.font_size = int(size);
        if (!kit.font_data)
            log_warn("%s could not be read: the menus use the kit's own font", kFontPath);
    }
    auto* ui = static_cast<UiContext*>(std::calloc(1, sizeof(UiContext)));
    if (!ui)
        return nullptr;
    ui->imgui = ImGui::CreateContext(kit.atlas);
    use(ui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // window positions are the screens' own, nothing is written
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    map_keys(io);
    ImGui_ImplOpenGL2_Init();
    setup(ui);
    return ui;
}

void ui_kit_destroy(UiContext* ui) {
    if (!ui)
        return;
    use(ui);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::DestroyContext(ui->imgui);
    std::free(ui);
}

ImGuiContext* ui_kit_imgui(UiContext* ui) {
    return ui ? ui->imgui : nullptr;
}

void ui_kit_begin(UiContext* ui, int width, int height, float now) {
    use(ui);
    take_events(ui);
    use(ui);
    bake_font(height);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    float dt = now - ui->last_time;
    io.DeltaTime = dt > 0.0f && dt < 1.0f ? dt : 1.0f / 60.0f;
    ui->last_time = now;

    const UiKitSizes k = ui_kit_sizes(float(height) / 600.0f);
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(float(k.padding), float(k.padding));
    style.ItemSpacing = ImVec2(float(k.spacing), float(k.spacing));
    style.ItemInnerSpacing = ImVec2(float(k.spacing), float(k.spacing));
    // Frames (title bars, buttons, boxes) as tall as the title height at 600 (24 px with the
    // 16 px font) and growing with the window like the font, not faster.
    style.FramePadding = ImVec2(float(k.padding), std::max(0.0f, 4.0f * float(height) / 600.0f));
    style.IndentSpacing = 24.0f * float(height) / 600.0f;
    style.ScrollbarSize = float(k.scrollbar > 1 ? k.scrollbar : 1);
    style.GrabMinSize = float(k.thumb > 1 ? k.thumb : 1);
    ImGui::NewFrame();
}

void ui_kit_end(UiContext* ui) {
    use(ui);
    ImGui::Render();
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}
