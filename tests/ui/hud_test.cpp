// hud_test.cpp — switching screens: toggles cleared, UI set-up only with a context, init run.
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "ui/chat.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

// Switches between small screens built on the stack and checks what set_hud does to key_state, to
// the screen's init and to the UI kit's set-up hook. The hooks are plain functions, so they report
// through the file-level counters here, which BindingsScope zeroes at the start of a test that
// uses it. Two further tests need no screen switch: one types into the chat input, the other
// checks text height against window height.
int init_calls;
int setup_calls;
UiContext* setup_context;

void count_init() { init_calls++; }
void count_setup(UiContext* ui) {
    setup_calls++;
    setup_context = ui;
}

// Installs a small binding list in place of the real one for one test.
struct BindingsScope {
    // Holds the real list's header while the small one is in use; the destructor must free the
    // small list before putting this back, or it would free the real one.
    List saved;
    BindingsScope() {
        saved = config_bindings;
        list_create(&config_bindings, sizeof(KeyBinding));
        const struct {
            KeyId id;
            int toggle;
        } rows[] = {{KeyId::move_forward, 0}, {KeyId::view_map, 1}, {KeyId::hide_hud, 1}, {KeyId::network_stats, 1}};
        // One held key and three toggles, so a test can tell clearing by the toggle flag from
        // clearing everything.
        for (const auto& r : rows) {
            KeyBinding b{};
            b.id = int(r.id);
            b.toggle = r.toggle;
            list_add(&config_bindings, &b);
        }
        std::memset(key_state, 0, sizeof key_state);
        init_calls = setup_calls = 0;
        setup_context = nullptr;
        ui_kit = UiKitHooks{};
        ui_kit.setup = count_setup;
    }
    ~BindingsScope() {
        list_free(&config_bindings);
        config_bindings = saved;
        ui_kit = UiKitHooks{};
    }
};

TEST(Hud, SwitchClearsTogglesOnlyAndRunsInit) {
    BindingsScope scope;
    Hud plain{};
    plain.init = count_init;
    key_state[int(KeyId::move_forward)] = 1;
    key_state[int(KeyId::view_map)] = 1;
    key_state[int(KeyId::hide_hud)] = 1;
    key_state[int(KeyId::network_stats)] = 1;

    set_hud(&plain);
    EXPECT_EQ(hud_active(), &plain);
    EXPECT_EQ(key_state[int(KeyId::view_map)], 0);
    EXPECT_EQ(key_state[int(KeyId::hide_hud)], 0);
    EXPECT_EQ(key_state[int(KeyId::network_stats)], 0);
    EXPECT_EQ(key_state[int(KeyId::move_forward)], 1);  // held keys survive a switch
    EXPECT_EQ(init_calls, 1);
    EXPECT_EQ(setup_calls, 0);  // no UI context, no UI set-up

    // Re-entering the same screen clears again and runs init again.
    key_state[int(KeyId::view_map)] = 1;
    set_hud(&plain);
    EXPECT_EQ(key_state[int(KeyId::view_map)], 0);
    EXPECT_EQ(init_calls, 2);
}

TEST(Hud, ContextGetsSetUpBeforeInitAndEmptyEntriesAreSkipped) {
    BindingsScope scope;
    // Only a non-null address is needed: the hook installed below ignores its argument.
    alignas(8) static char fake_context[8];
    UiContext* ui = reinterpret_cast<UiContext*>(fake_context);
    // Static, because the hooks are lambdas without captures and can reach no ordinary local.
    // Set-up takes 1 from the shared counter and init takes 2, which proves the order.
    static int order;
    static int setup_at, init_at;
    order = 0;
    ui_kit.setup = [](UiContext*) { setup_at = ++order; };
    Hud menu{};
    menu.ui = ui;
    menu.init = [] { init_at = ++order; };
    set_hud(&menu);
    EXPECT_EQ(setup_at, 1);
    EXPECT_EQ(init_at, 2);

    Hud empty{};  // every entry empty: set_hud must not call through any of them
    set_hud(&empty);
    EXPECT_EQ(hud_active(), &empty);
}

TEST(Hud, ChatInputTakesTypedCharactersOnlyWhileOpenAndUpTo128) {
    chat_input = ChatInput{};
    game_hud.chat_lines = MessageList{};
    ingame_state.chat_mode = 0;
    chat_input_type('a');
    EXPECT_STREQ(chat_input.text, "");
    ingame_state.chat_mode = 2;
    // 200 characters are offered and 128 kept, so the last one kept is index 127: 127 % 26 = 23,
    // an 'x'.
    for (int i = 0; i < 200; i++)
        chat_input_type(char('a' + i % 26));
    EXPECT_EQ(std::strlen(chat_input.text), size_t(CHAT_INPUT_MAX));
    EXPECT_EQ(chat_input.text[127], char('a' + 127 % 26));
    EXPECT_STREQ(game_hud.chat_lines.slots[1].text, "");  // typing adds no chat line
    ingame_state.chat_mode = 0;
}

TEST(Hud, TextHeightScalesWithTheWindowAndRounds) {
    // The wanted heights follow height * 16 / 600, rounded to nearest: 700 gives 18.67, so 19,
    // while 318 gives 8.48, so 8.
    const struct {
        int height, want;
    } cases[] = {{600, 16}, {300, 8}, {700, 19}, {1080, 29}, {337, 9}, {318, 8}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(hud_text_height(c.height), c.want) << c.height;
}

}  // namespace
