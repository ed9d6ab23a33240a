// handler_fixture.h — packet bytes written out field by field, and a fresh game state to feed
// them into through the client's handler table.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/game_state.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/messages.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapon.h"
#include "net/handlers.h"
#include "net/map_transfer.h"
#include "net/network.h"
#include "render/render.h"
#include "ui/hud_ingame.h"
#include "world/map.h"
#include "world/support.h"

namespace handler_test {

// Little-endian fields in payload order, as the layout tables list them.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(int b) {
        v.push_back(uint8_t(b));
        return *this;
    }
    Bytes& u32(uint32_t x) {
        for (int i = 0; i < 4; i++)
            v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
    Bytes& i32(int32_t x) { return u32(uint32_t(x)); }
    Bytes& f32(float f) {
        uint32_t x;
        std::memcpy(&x, &f, 4);
        return u32(x);
    }
    Bytes& text(const std::string& s, bool nul = true) {
        v.insert(v.end(), s.begin(), s.end());
        if (nul)
            v.push_back(0);
        return *this;
    }
    // A fixed-width field: the text, then zeros up to width.
    Bytes& field(const std::string& s, size_t width) {
        v.insert(v.end(), s.begin(), s.end());
        v.resize(v.size() + (width - s.size()), 0);
        return *this;
    }
    Bytes& zeros(size_t n) {
        v.resize(v.size() + n, 0);
        return *this;
    }
};

// Team 0 "Blue" in (0, 0, 255), team 1 "Green" in (0, 255, 0).
constexpr uint32_t kBlue = 0xFF0000;   // 0x00BBGGRR
constexpr uint32_t kGreen = 0x00FF00;

// PacketStateData up to the mode byte: local id, fog (blue, green, red) = (30, 20, 10), the
// two team colours and names.
inline Bytes state_head(int local_id, int mode) {
    Bytes b;
    b.u8(local_id).u8(30).u8(20).u8(10);  // fog: blue, green, red
    b.u8(255).u8(0).u8(0);                // team 0: blue
    b.u8(0).u8(255).u8(0);                // team 1: green
    b.field("Blue", 10).field("Green", 10);
    b.u8(mode);
    return b;
}

class HandlerTest : public ::testing::Test {
public:
    // A fresh map, players, teams, lists and handler table; also for tests outside the fixture.
    static void reset_state() {
        vxl_free(&map);
        vxl_create(&map, 512, 512, 64, nullptr, 0);
        ingame_state = IngameState{};
        camera = Camera{};
        camera_reset();
        handlers_install(network.handlers);
        grenade_init();
        static bool lists_ready = false;
        if (!lists_ready) {
            particles_init();
            support_init();  // the queue only: the tests run the checks themselves
        }
        lists_ready = true;
        // What a new connection starts from; the handlers stamp with the network's clock.
        network_reset_connection();
        map_transfer_reset();
        game_reset_connection();
        game_reset_map();
        network.now = 0.0f;
        SupportCell cell;
        while (channel_try_take(&support_queue, &cell)) {
        }
    }

protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { entitylist_free(&grenades); }

    // Through the table, from an exact-size copy so that reading past the end is caught.
    static void send(int id, const Bytes& b) {
        ASSERT_NE(network.handlers[id], nullptr) << "no handler for " << id;
        std::unique_ptr<uint8_t[]> copy(new uint8_t[b.v.size() + 1]);
        if (!b.v.empty())
            std::memcpy(copy.get(), b.v.data(), b.v.size());
        network.handlers[id](copy.get(), b.v.size());
    }

    // A capture-the-flag game with nothing carried, the local player in slot `local_id`.
    static void start_ctf(int local_id = 0) {
        Bytes b = state_head(local_id, 0);
        b.u8(0).u8(0).u8(3).u8(0).zeros(48);  // scores, limit 3, nothing carried, intel, bases
        send(15, b);
    }

    // Someone in slot id on a team, connected and alive, by the server's own packet.
    static void create(int id, int team, const char* name, int weapon = 0, float x = 100.0f, float y = 200.0f,
                       float z = 50.0f) {
        send(12, Bytes().u8(id).u8(weapon).u8(team).f32(x).f32(y).f32(z).text(name));
    }

    static std::string chat(int slot = 1) { return game_hud.chat_lines.slots[slot].text; }
    static std::string feed(int slot = 1) { return game_hud.kill_feed.slots[slot].text; }
};

}  // namespace handler_test
