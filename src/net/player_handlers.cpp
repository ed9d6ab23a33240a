// player_handlers.cpp — what the server's player packets do to the player table, the local
// inventory, the camera, the kill feed and the grenade list.
#include "net/player_handlers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/color.h"
#include "core/log.h"
#include "core/text.h"
#include "game/camera.h"
#include "game/gamemode.h"
#include "game/grenade.h"
#include "game/messages.h"
#include "game/player.h"
#include "game/player_sound.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/packet.h"
#include "net/packet_read.h"

namespace {

// Anything farther is no place in or near the map; such values (and NaN) would only reach
// the physics' cell arithmetic as undefined conversions.
constexpr float kCoordinateLimit = 65536.0f;

// The comparison is negated on purpose: NaN compares false with everything, so it fails here along
// with infinities and far values. Exactly 65536 or -65536 still passes.
bool usable(const float v[3]) {
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(v[i]) <= kCoordinateLimit))
            return false;
    return true;
}

bool is_local(int id) {
    return id == local_player_id;
}

void set3(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// At most 19 characters of the name are kept.
void set_name(Player& p, const char* name) { text_copy(p.name, name); }

void set_color(Player& p, uint32_t color) {
    p.block_color[0] = color_red(color);
    p.block_color[1] = color_green(color);
    p.block_color[2] = color_blue(color);
}

// Only a record that is not yet connected gives a chat line, so this has to run before join_reset,
// which sets connected. The name comes from the packet because p.name still holds whatever the
// slot had before; both callers copy the new name later.
void announce_join(const Player& p, const char* name, int team) {
    if (p.connected)
        return;
    char line[256];
    std::snprintf(line, sizeof line, "%s joined the %s team", name, team_name_or_spectator(team));
    message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
}

// What joining resets on a record, for both ways a server announces a player.
void join_reset(Player& p) {
    // Team, weapon, tool, score and position are left alone here; the callers fill in those their
    // packet carries.
    set3(p.velocity, 0.0f, 0.0f, 0.0f);
    p.jump = 0;
    p.airborne = 0;
    p.wade = 0;
    p.alive = 1;
    p.connected = 1;
    p.input_keys = 0;
    p.input_buttons = 0;
}

// Both counts are looked up from p.weapon, so the weapon must be stored in the record before this
// is called.
void fill_ammo(Player& p) {
    p.ammo = weapon_magazine(p.weapon);
    p.ammo_reserve = uint32_t(weapon_reserve(p.weapon));
}

// The kill feed's line for a kill type; false for a type without one.
void kill_text(const PacketKillAction& kill, char* out, size_t size) {
    const char* killer = players[kill.killer_id].name;
    const char* victim = players[kill.victim_id].name;
    // Types 0 to 3 name both players, the others only the victim. Type 0 takes the weapon from the
    // killer's record as it stands now, since the packet's own fields are not asked for it.
    switch (kill.kill_type) {
    case 0:
        std::snprintf(out, size, "%s killed %s (%s)", killer, victim, weapon_name(players[kill.killer_id].weapon));
        break;
    case 1:
        std::snprintf(out, size, "%s killed %s (Headshot)", killer, victim);
        break;
    case 2:
        std::snprintf(out, size, "%s killed %s (Spade)", killer, victim);
        break;
    case 3:
        std::snprintf(out, size, "%s killed %s (Grenade)", killer, victim);
        break;
    case 4:
        std::snprintf(out, size, "%s fell too far", victim);
        break;
    case 5:
        std::snprintf(out, size, "%s changed teams", victim);
        break;
    // Reached by type 6 alone, because the packet reader lets nothing above 6 through.
    default:
        std::snprintf(out, size, "%s changed weapons", victim);
        break;
    }
}

// The death flight starts from the camera away from the killer at speed 3.
void start_death_camera(int killer, int victim) {
    float d[3];
    // With no separate killer to fly away from, the camera's own position vector gives the
    // direction, which points away from the world's origin.
    if (killer == victim) {
        for (int i = 0; i < 3; i++)
            d[i] = camera.position[i];
    } else {
        for (int i = 0; i < 3; i++)
            d[i] = camera.position[i] - players[killer].pos[i];
    }
    // The offset is scaled to length 3: a camera at (3, 0, 4) from the killer has length 5 and
    // gets the velocity (1.8, 0, 2.4). A zero length, or one that overflowed or is NaN, gives no
    // velocity, so no NaN gets into the camera.
    float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++)
        camera.death_velocity[i] = length > 0.0f && std::isfinite(length) ? d[i] / length * 3.0f : 0.0f;
    camera.mode = CAMERA_DEATH;
    camera.followed_player = local_player_id;
    camera.following = false;
}

}  // namespace

// The packet carries no player id: it places the local player. A refused position leaves the old
// one standing.
void read_PacketPositionData(const uint8_t* payload, size_t length) {
    PacketPositionData rec;
    if (!packet_read_position_data(payload, length, &rec) || !usable(rec.pos))
        return;
    packet_position_to_client(rec.pos, players[local_player_id].pos);
}

void read_PacketOrientationData(const uint8_t* payload, size_t length) {
    PacketOrientationData rec;
    if (!packet_read_orientation_data(payload, length, &rec) || !usable(rec.orientation))
        return;
    packet_direction_to_client(rec.orientation, players[local_player_id].orientation);
}

void read_PacketWorldUpdate(const uint8_t* payload, size_t length) {
    static PacketWorldUpdate rec;  // 7 KiB: kept off the stack of the receive loop
    if (!packet_read_world_update(payload, length, &rec))
        return;
    for (uint32_t i = 0; i < rec.count; i++) {
        const PacketWorldUpdateEntry& e = rec.entries[i];
        // Without ids an entry's index is its player's slot. The slot is used as an index before
        // any test in this loop, so the range of ids and count has to be settled by the packet
        // reader.
        int id = rec.has_ids ? e.player_id : int(i);
        Player& p = players[id];
        // An entry that fails is skipped alone and the rest of the packet still counts. The local
        // player is left out, so the server's snapshot does not overwrite the position and
        // orientation held here for that player.
        if (is_local(id) || !p.connected || !p.alive || !usable(e.pos) || !usable(e.orientation))
            continue;
        float pos[3];
        packet_position_to_client(e.pos, pos);
        float dx = pos[0] - p.pos[0], dy = pos[1] - p.pos[1], dz = pos[2] - p.pos[2];
        // The distance is squared, so the threshold is 0.1 units. An error of 0.05 gives 0.0025
        // and the position stays; 0.2 gives 0.04 and the position jumps to the server's.
        // Orientation is taken either way.
        if (dx * dx + dy * dy + dz * dz > 0.01f)
            std::memcpy(p.pos, pos, sizeof pos);
        packet_direction_to_client(e.orientation, p.orientation);
    }
}

void read_PacketInputData(const uint8_t* payload, size_t length) {
    PacketInputData rec;
    if (!packet_read_input_data(payload, length, &rec))
        return;
    Player& p = players[rec.player_id];
    // The local player's keys are not replaced by the server's copy, but the jump flag below is
    // set for everyone.
    if (!is_local(rec.player_id))
        p.input_keys = rec.keys;
    p.jump = (rec.keys & INPUT_JUMP) ? 1 : 0;
}

void read_PacketWeaponInput(const uint8_t* payload, size_t length) {
    PacketWeaponInput rec;
    if (!packet_read_weapon_input(payload, length, &rec) || is_local(rec.player_id))
        return;
    Player& p = players[rec.player_id];
    // Only the two low bits come from the packet; the others keep their state. With 5 stored and 2
    // received, 5 & ~3 is 4, and the result is 6.
    p.input_buttons = uint8_t((p.input_buttons & ~3) | (rec.buttons & 3));
    float now = network.now;
    // The time is renewed by each packet with the bit set, even if the button was already down; a
    // release leaves the last time in place.
    if (rec.buttons & BUTTON_PRIMARY)
        p.primary_press_time = now;
    if (rec.buttons & BUTTON_SECONDARY)
        p.secondary_press_time = now;
}

void read_PacketSetTool(const uint8_t* payload, size_t length) {
    PacketSetTool rec;
    if (!packet_read_set_tool(payload, length, &rec))  // tools above 3 are refused there
        return;
    players[rec.player_id].held_tool = rec.tool;
}

void read_PacketSetColor(const uint8_t* payload, size_t length) {
    PacketSetColor rec;
    if (!packet_read_set_color(payload, length, &rec))
        return;
    set_color(players[rec.player_id], rec.color);
}

void read_PacketExistingPlayer(const uint8_t* payload, size_t length) {
    PacketExistingPlayer rec;
    if (!packet_read_existing_player(payload, length, &rec))
        return;
    Player& p = players[rec.player_id];
    announce_join(p, rec.name, rec.team);
    join_reset(p);
    p.team = rec.team;
    p.weapon = rec.weapon;
    p.held_tool = rec.held_tool <= TOOL_GRENADE ? rec.held_tool : uint8_t(TOOL_GUN);  // no fifth tool
    p.score = int32_t(rec.kills);
    set_color(p, rec.color);
    // Needs the weapon assigned above, as the packet's ammunition is not read.
    fill_ammo(p);
    set_name(p, rec.name);
}

void read_PacketShortPlayerData(const uint8_t*, size_t) {
    log_warn("Unexpected ShortPlayerDataPacket");
}

// Serves a first join and a later respawn alike: for a player already connected there is no chat
// line, and the score is kept. An unusable position drops the whole packet, so nothing of the
// record changes.
void read_PacketCreatePlayer(const uint8_t* payload, size_t length) {
    PacketCreatePlayer rec;
    if (!packet_read_create_player(payload, length, &rec) || !usable(rec.pos))
        return;
    Player& p = players[rec.player_id];
    announce_join(p, rec.name, rec.team);
    join_reset(p);
    p.team = rec.team;
    p.held_tool = TOOL_GUN;
    p.block_color[0] = p.block_color[1] = p.block_color[2] = 111;
    p.weapon = rec.weapon;
    packet_position_to_client(rec.pos, p.pos);
    set_name(p, rec.name);
    // Team 0 looks along +x, everyone else along -x, spectators included. The smoothed orientation
    // gets the same value, so it does not start from the one held before the spawn.
    float facing = rec.team == 0 ? 1.0f : -1.0f;
    set3(p.orientation, facing, 0.0f, 0.0f);
    set3(p.orientation_smooth, facing, 0.0f, 0.0f);
    fill_ammo(p);
    if (!is_local(rec.player_id))
        return;

    // The free camera starts at the spawn point, so p.pos must already be converted.
    if (rec.team == TEAM_SPECTATOR) {
        camera.mode = CAMERA_FREE;
        std::memcpy(camera.position, p.pos, sizeof camera.position);
    } else {
        camera.mode = CAMERA_FIRST_PERSON;
    }
    // Radians, about a quarter and three quarters of a turn: half a turn apart, like the two
    // facings above.
    camera.yaw = rec.team == 0 ? 1.57075f : 4.71225f;
    camera.pitch = 1.57075f;
    network.joined = true;
    local_inventory_spawn(p.weapon);
    local_inventory.previous_tool = TOOL_GUN;
}

void read_PacketPlayerLeft(const uint8_t* payload, size_t length) {
    PacketPlayerLeft rec;
    if (!packet_read_player_left(payload, length, &rec))
        return;
    // The name stays in the record and is still valid for the line below. Clearing connected lets
    // the slot's next player be announced, and the score is zeroed here because
    // read_PacketCreatePlayer does not do it.
    Player& p = players[rec.player_id];
    p.alive = 0;
    p.connected = 0;
    p.score = 0;
    char line[256];
    std::snprintf(line, sizeof line, "%s disconnected", p.name);
    message_add(&game_hud.chat_lines, line, COLOUR_RED, network.now);
}

void read_PacketChangeWeapon(const uint8_t* payload, size_t length) {
    PacketChangeWeapon rec;
    if (!packet_read_change_weapon(payload, length, &rec))
        return;
    if (is_local(rec.player_id)) {
        log_warn("Unexpected ChangeWeaponPacket");
        return;
    }
    // The ammunition counts keep the old weapon's values until a spawn or reload calls fill_ammo.
    players[rec.player_id].weapon = rec.weapon;
}

void read_PacketKillAction(const uint8_t* payload, size_t length) {
    PacketKillAction kill;
    if (!packet_read_kill_action(payload, length, &kill))  // kill types above 6 are refused there
        return;
    Player& victim = players[kill.victim_id];
    Player& killer = players[kill.killer_id];
    if (is_local(kill.victim_id)) {
        float now = network.now;
        game_hud.death_time = now;
        game_hud.respawn_delay = float(kill.respawn_time);
        game_hud.last_countdown = 255;
        sound_play_local(SOUND_DEATH);
        start_death_camera(kill.killer_id, kill.victim_id);
        // A death by one's own hand has no direction to show, so the damage time and source keep
        // their earlier values. The source is horizontal only: x, then z.
        if (kill.killer_id != kill.victim_id) {
            game_hud.damage_time = now;
            game_hud.damage_source[0] = killer.pos[0];
            game_hud.damage_source[1] = killer.pos[2];
        }
    }
    victim.alive = 0;
    victim.input_keys = 0;
    victim.input_buttons = 0;
    // Killing oneself earns no point.
    if (kill.killer_id != kill.victim_id)
        killer.score += 1;

    // Lines that involve the local player are red, others take the killer's team colour. A killer
    // on neither team gives no line, but the death and the score have been recorded by then.
    uint32_t colour;
    if (is_local(kill.killer_id) || is_local(kill.victim_id))
        colour = COLOUR_RED;
    else if (killer.team == 0 || killer.team == 1)
        colour = team_color_packed(killer.team);
    else
        return;
    char line[256];
    kill_text(kill, line, sizeof line);
    message_add(&game_hud.kill_feed, line, colour, network.now);
}

void read_PacketSetHP(const uint8_t* payload, size_t length) {
    PacketSetHP rec;
    if (!packet_read_set_hp(payload, length, &rec))
        return;
    // Health is taken whatever the damage type; only type 1 also renews the damage time and plays
    // the hit sound. The source below is stored in both cases.
    local_inventory.health = rec.health;
    if (rec.damage_type == 1) {
        game_hud.damage_time = network.now;
        sound_play_local(SOUND_HITPLAYER);
    }
    // The wire's horizontal (x, y) is the game's (x, z); the height is not sent.
    const float wire[3] = {rec.source[0], rec.source[1], 0.0f};
    float source[3];
    packet_position_to_client(wire, source);
    game_hud.damage_source[0] = source[0];
    game_hud.damage_source[1] = source[2];
}

void read_PacketRestock(const uint8_t* payload, size_t length) {
    PacketRestock rec;
    if (!packet_read_restock(payload, length, &rec))
        return;
    // The magazine keeps its rounds; only the reserve is refilled.
    local_inventory_restock(players[local_player_id].weapon);
    sound_play_local(SOUND_SWITCH);
}

void read_PacketWeaponReload(const uint8_t* payload, size_t length) {
    PacketWeaponReload rec;
    if (!packet_read_weapon_reload(payload, length, &rec))
        return;
    // For the local player the server's counts are taken as they are, and no sound is played from
    // here.
    if (is_local(rec.player_id)) {
        local_inventory.ammo = rec.ammo;
        local_inventory.ammo_reserve = rec.reserve;
        return;
    }
    // Another player's counts are not sent reliably; a reload refills them from the table.
    Player& p = players[rec.player_id];
    // A weapon without a table entry only loses its sound; the refill below still happens.
    if (const WeaponStats* w = weapon_stats(p.weapon))
        player_sound_play(w->reload_sound, rec.player_id);
    fill_ammo(p);
}

void read_PacketGrenade(const uint8_t* payload, size_t length) {
    PacketGrenade rec;
    if (!packet_read_grenade(payload, length, &rec))
        return;
    // The grenade is given the thrower's team as the table has it at this moment, not the player's
    // id, so a later change of team does not reach it through this call.
    float pos[3], velocity[3];
    packet_position_to_client(rec.pos, pos);
    packet_direction_to_client(rec.velocity, velocity);
    grenade_add_at(players[rec.player_id].team, rec.fuse, pos, velocity, network.now);
}
