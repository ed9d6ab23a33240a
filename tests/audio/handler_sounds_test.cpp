// handler_sounds_test.cpp — which sound each game-state packet starts, and where: packet bytes
// in, new OpenAL sources out, in a child process with OpenAL's null device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/sound.h"
#include "net/handler_fixture.h"
#include "common/sound_listen.h"

namespace {

using handler_test::Bytes;

using sound_listen::Heard;
using sound_listen::listen;

// Calls the handler in the table directly, without a connection. The id only selects the handler;
// the bytes passed on are the payload alone.
void send(int id, const Bytes& b) {
    network.handlers[id](b.v.data(), b.v.size());
}

// One row of the table: an action and the sources it must start. Rows with a count of 0 carry
// SOUND_COUNT as a filler, which run_cases never compares.
struct SoundCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what cases
    // share lives in the game's global state.
    void (*act)();
    int want_count;  // 0: silent
    SoundId want;
    bool want_local;
    // Packets give height as a z that grows downward, while here y is the height. A player sent at
    // (120, 100, 40) is expected at (120, 23, 100), where 23 is 63 - 40. Blocks are expected at
    // their centres, half a unit further on each axis.
    float want_pos[3];  // client frame, for positional sounds
};

void state() {
    Bytes b = handler_test::state_head(0, 0);
    b.u8(0).u8(0).u8(3).u8(0).zeros(48);
    send(15, b);
}
// Later rows rely on these two: player 0 is the local one, and player 1 stands where the shotgun
// reload must be heard.
void create_players() {
    send(12, Bytes().u8(0).u8(0).u8(0).f32(100).f32(100).f32(40).text("Me"));
    send(12, Bytes().u8(1).u8(2).u8(1).f32(120).f32(100).f32(40).text("Bob"));
}

// In order: each case runs on the state the earlier ones left.
const SoundCase kCases[] = {
    {"the state packet plays the intro", state, 1, SOUND_INTRO, true, {}},
    {"players appear silently", create_players, 0, SOUND_COUNT, false, {}},
    {"a hit", [] { send(5, Bytes().u8(80).u8(1).f32(0).f32(0)); }, 1, SOUND_HITPLAYER, true, {}},
    {"health without a hit", [] { send(5, Bytes().u8(90).u8(0).f32(0).f32(0)); }, 0, SOUND_COUNT, false, {}},
    {"a restock", [] { send(26, Bytes().u8(0)); }, 1, SOUND_SWITCH, true, {}},
    {"another's shotgun reload follows him", [] { send(28, Bytes().u8(1).u8(1).u8(1)); }, 1, SOUND_SHOTGUNRELOAD,
     false, {120.0f, 23.0f, 100.0f}},
    {"a notice of type 5", [] { send(17, Bytes().u8(1).u8(5).text("5 minutes")); }, 1, SOUND_BEEP1, true, {}},
    {"a notice of type 6", [] { send(17, Bytes().u8(1).u8(6).text("1 minute")); }, 1, SOUND_BEEP2, true, {}},
    {"a notice of type 3 is silent", [] { send(17, Bytes().u8(1).u8(3).text("hm")); }, 0, SOUND_COUNT, false, {}},
    {"an intel pickup", [] { send(24, Bytes().u8(1)); }, 1, SOUND_PICKUP, true, {}},
    {"a winning capture", [] { send(23, Bytes().u8(1).u8(1)); }, 1, SOUND_HORN, true, {}},
    {"a built block", [] { send(13, Bytes().u8(1).u8(0).i32(30).i32(40).i32(50)); }, 1, SOUND_BUILD, false,
     {30.5f, 13.5f, 40.5f}},
    {"building where a block is", [] { send(13, Bytes().u8(1).u8(0).i32(30).i32(40).i32(50)); }, 0, SOUND_COUNT,
     false, {}},
    {"a block line", [] { send(14, Bytes().u8(1).i32(10).i32(10).i32(50).i32(13).i32(11).i32(50)); }, 1,
     SOUND_BUILD, false, {12.0f, 13.5f, 11.0f}},  // the line's midpoint
    {"the local player's death", [] { send(16, Bytes().u8(0).u8(1).u8(0).u8(5)); }, 1, SOUND_DEATH, true, {}},
    {"a grenade explodes in the air",
     [] {
         // The packet and the tick belong to one action, so the expected single source covers
         // both. A z of 30.5 becomes a height of 32.5.
         send(6, Bytes().u8(1).f32(0.0f).f32(256.5f).f32(256.5f).f32(30.5f).f32(0).f32(0).f32(0));
         grenades_tick_at(1e6f);
     },
     1, SOUND_EXPLODE, false, {256.5f, 32.5f, 256.5f}},
    {"a grenade explodes in the water",
     [] {
         // Only the z differs from the case in the air: 62.5 becomes a height of 0.5, where the
         // water sound is expected.
         send(6, Bytes().u8(1).f32(0.0f).f32(256.5f).f32(256.5f).f32(62.5f).f32(0).f32(0).f32(0));
         grenades_tick_at(1e6f);
     },
     1, SOUND_WATEREXPLODE, false, {256.5f, 0.5f, 256.5f}},
};

// Runs the cases in a child with its own OpenAL; mismatches come back as lines.
std::string run_cases() {
    // A gtest failure raised in the child would not reach the parent's results, so the cases print
    // text instead of using EXPECT.
    return sound_listen::in_child([](FILE* out) {
        // Done once, before the loop: a reset between cases would remove the players and blocks
        // that later rows need.
        handler_test::HandlerTest::reset_state();
        for (const SoundCase& c : kCases) {
            Heard h = listen(c.act);
            // With the wrong number of sources there is no single one to compare, so the other
            // checks are skipped. The action has already run, so the following cases still find
            // their state.
            if (h.count != c.want_count) {
                std::fprintf(out, "%s: %d sources, want %d\n", c.name, h.count, c.want_count);
                continue;
            }
            if (c.want_count == 0)
                continue;
            if (!sound_listen::heard_is(h, c.want))
                std::fprintf(out, "%s: another sound than %s\n", c.name, sound_file(c.want));
            if (h.local != c.want_local)
                std::fprintf(out, "%s: %s, want %s\n", c.name, h.local ? "local" : "positional",
                             c.want_local ? "local" : "positional");
            // Local sounds skip the loop altogether, since their rows leave the position empty.
            for (int k = 0; !c.want_local && k < 3; k++)
                if (std::fabs(h.pos[k] - c.want_pos[k]) > 1e-3f)
                    std::fprintf(out, "%s: axis %d at %f, want %f\n", c.name, k, double(h.pos[k]),
                                 double(c.want_pos[k]));
        }
    });
}

TEST(HandlerSounds, EachPacketStartsItsOwnSoundAtItsPlace) {
    // Empty output means that no case differed; otherwise gtest prints the lines, each starting
    // with the name of its case.
    EXPECT_EQ(run_cases(), "");
}

}  // namespace
