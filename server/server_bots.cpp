// server_bots.cpp — the walking model of the server's bots against the map's solidity.
#include "server_bots.h"

#include <cmath>

#include "net/packet.h"

namespace {

constexpr int kSize = 512;
constexpr int kDepth = 64;
// The eye stands this far above the ground cell (wire z grows downwards).
constexpr float kEyeHeight = 2.5f;
// Bots keep out of the water layers.
constexpr int kWaterZ = 62;

uint32_t next_random(ServerBot* bot) {
    bot->rng ^= bot->rng << 13;
    bot->rng ^= bot->rng >> 17;
    bot->rng ^= bot->rng << 5;
    return bot->rng;
}

float random_unit(ServerBot* bot) { return float(next_random(bot) & 0xFFFF) / 65535.0f; }

bool solid(const VxlMap* world, int x, int y, int z) {
    if (x < 0 || x >= kSize || y < 0 || y >= kSize)
        return true;
    return vxl_is_solid(world, x, y, z);
}

// The ground cell a body with its feet above `feet` can stand on in column (x, y): the
// highest solid cell from one step up downwards with three cells of air above it; −1 when
// the step up is higher than one cell.
int ground(const VxlMap* world, int x, int y, int feet) {
    int from = feet - 1;
    if (from < 0)
        from = 0;
    for (int z = from; z < kDepth; z++) {
        if (!solid(world, x, y, z))
            continue;
        bool room = true;
        for (int h = 1; h <= 3 && room; h++)
            room = z - h < 0 || !solid(world, x, y, z - h);
        return room ? z : -1;
    }
    return kDepth - 1;
}

}  // namespace

void server_bot_init(ServerBot* bot, uint32_t seed, double now) {
    bot->rng = seed * 2654435761u | 1u;
    bot->heading = random_unit(bot) * 6.2831853f;
    bot->next_turn = now + 2.0 + 4.0 * random_unit(bot);
}

uint8_t server_bot_walk(const VxlMap* world, ServerBot* bot, float pos[3], float orientation[3], double now, float dt) {
    if (now >= bot->next_turn) {
        bot->heading += (random_unit(bot) - 0.5f) * 2.0f;
        bot->next_turn = now + 2.0 + 4.0 * random_unit(bot);
    }
    float dx = std::cos(bot->heading), dy = std::sin(bot->heading);
    int feet = int(std::floor(pos[2] + kEyeHeight));
    float nx = pos[0] + dx * SERVER_BOT_SPEED * dt, ny = pos[1] + dy * SERVER_BOT_SPEED * dt;
    int cx = int(std::floor(nx)), cy = int(std::floor(ny));
    int z = (nx < 1 || ny < 1 || nx >= kSize - 1 || ny >= kSize - 1) ? -1 : ground(world, cx, cy, feet);
    uint8_t keys = PACKET_KEY_FORWARD;
    if (z < 0 || (z >= kWaterZ && feet < kWaterZ)) {
        // A wall, the water or the edge: turn away and stand this step.
        bot->heading += 1.5707964f + random_unit(bot) * 3.1415927f;
        keys = 0;
    } else {
        pos[0] = nx;
        pos[1] = ny;
        pos[2] = float(z) - kEyeHeight;
    }
    bot->heading = std::fmod(bot->heading, 6.2831853f);
    orientation[0] = std::cos(bot->heading);
    orientation[1] = std::sin(bot->heading);
    orientation[2] = 0.0f;
    return keys;
}
