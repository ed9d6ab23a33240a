// packet_write.cpp — encoding of every game packet's record into its payload.
#include "net/packet_write.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

void need(size_t length, size_t cap) {
    assert(length <= cap && "packet_write: buffer too small for the layout");
    (void)length;
    (void)cap;
}

void put_vec3(uint8_t* p, const float v[3]) {
    packet_put_f32(p, v[0]);
    packet_put_f32(p + 4, v[1]);
    packet_put_f32(p + 8, v[2]);
}

void put_ivec3(uint8_t* p, const int32_t v[3]) {
    packet_put_u32(p, uint32_t(v[0]));
    packet_put_u32(p + 4, uint32_t(v[1]));
    packet_put_u32(p + 8, uint32_t(v[2]));
}

// A text at offset `at`, cut so that it fits before cap; with its NUL when `nul`.
size_t put_text(uint8_t* out, size_t cap, size_t at, const char* text, bool nul) {
    need(at + (nul ? 1 : 0), cap);
    size_t room = cap - at - (nul ? 1 : 0);
    size_t n = std::min(std::strlen(text), room);
    std::memcpy(out + at, text, n);
    if (nul)
        out[at + n++] = 0;
    return at + n;
}

size_t put_two(uint8_t* out, size_t cap, uint8_t a, uint8_t b) {
    need(2, cap);
    out[0] = a;
    out[1] = b;
    return 2;
}

size_t put_bytes(uint8_t* out, size_t cap, const uint8_t* data, size_t length) {
    need(length, cap);
    if (length)
        std::memcpy(out, data, length);
    return length;
}

}  // namespace

size_t packet_write_position_data(const PacketPositionData* in, uint8_t* out, size_t cap) {
    need(12, cap);
    put_vec3(out, in->pos);
    return 12;
}

size_t packet_write_orientation_data(const PacketOrientationData* in, uint8_t* out, size_t cap) {
    need(12, cap);
    put_vec3(out, in->orientation);
    return 12;
}

size_t packet_write_world_update(const PacketWorldUpdate* in, uint8_t* out, size_t cap) {
    assert(in->count <= PACKET_MAX_PLAYERS && "packet_write: world update past 256 entries");
    size_t stride = in->has_ids ? 25 : 24;
    size_t count = in->count;
    // 25 × a multiple of 24 reads back as the 24-byte layout; a repeated entry is harmless.
    bool repeat = in->has_ids && count > 0 && count % 24 == 0;
    need(stride * (count + (repeat ? 1 : 0)), cap);
    uint8_t* p = out;
    for (size_t i = 0; i < count + (repeat ? 1 : 0); i++) {
        const PacketWorldUpdateEntry* e = &in->entries[std::min(i, count - 1)];
        if (in->has_ids)
            *p++ = e->player_id;
        put_vec3(p, e->pos);
        put_vec3(p + 12, e->orientation);
        p += 24;
    }
    return size_t(p - out);
}

size_t packet_write_input_data(const PacketInputData* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->keys);
}

size_t packet_write_weapon_input(const PacketWeaponInput* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->buttons);
}

size_t packet_write_set_hp(const PacketSetHP* in, uint8_t* out, size_t cap) {
    need(10, cap);
    out[0] = in->health;
    out[1] = in->damage_type;
    packet_put_f32(out + 2, in->source[0]);
    packet_put_f32(out + 6, in->source[1]);
    return 10;
}

size_t packet_write_hit(const PacketHit* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->target_id, in->hit_type);
}

size_t packet_write_grenade(const PacketGrenade* in, uint8_t* out, size_t cap) {
    need(29, cap);
    out[0] = in->player_id;
    packet_put_f32(out + 1, in->fuse);
    put_vec3(out + 5, in->pos);
    put_vec3(out + 17, in->velocity);
    return 29;
}

size_t packet_write_set_tool(const PacketSetTool* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->tool);
}

size_t packet_write_set_color(const PacketSetColor* in, uint8_t* out, size_t cap) {
    need(4, cap);
    out[0] = in->player_id;
    packet_color_write(in->color, out + 1);
    return 4;
}

size_t packet_write_existing_player(const PacketExistingPlayer* in, uint8_t* out, size_t cap) {
    need(11, cap);
    out[0] = in->player_id;
    out[1] = in->team;
    out[2] = in->weapon;
    out[3] = in->held_tool;
    packet_put_u32(out + 4, in->kills);
    packet_color_write(in->color, out + 8);
    return put_text(out, cap, 11, in->name, true);
}

size_t packet_write_move_object(const PacketMoveObject* in, uint8_t* out, size_t cap) {
    need(14, cap);
    out[0] = in->object_id;
    out[1] = in->team;
    put_vec3(out + 2, in->pos);
    return 14;
}

size_t packet_write_create_player(const PacketCreatePlayer* in, uint8_t* out, size_t cap) {
    need(15, cap);
    out[0] = in->player_id;
    out[1] = in->weapon;
    out[2] = in->team;
    put_vec3(out + 3, in->pos);
    return put_text(out, cap, 15, in->name, true);
}

size_t packet_write_block_action(const PacketBlockAction* in, uint8_t* out, size_t cap) {
    need(14, cap);
    out[0] = in->player_id;
    out[1] = in->action;
    put_ivec3(out + 2, in->pos);
    return 14;
}

size_t packet_write_block_line(const PacketBlockLine* in, uint8_t* out, size_t cap) {
    need(25, cap);
    out[0] = in->player_id;
    put_ivec3(out + 1, in->start);
    put_ivec3(out + 13, in->end);
    return 25;
}

size_t packet_write_state_data(const PacketStateData* in, uint8_t* out, size_t cap) {
    size_t length = 31;
    if (in->gamemode == PACKET_MODE_CTF)
        length += 52;
    else if (in->gamemode == PACKET_MODE_TC)
        length += 209;
    need(length, cap);
    std::memset(out, 0, length);
    out[0] = in->player_id;
    packet_color_write(in->fog_color, out + 1);
    packet_color_write(in->team_color[0], out + 4);
    packet_color_write(in->team_color[1], out + 7);
    for (int t = 0; t < 2; t++)
        std::memcpy(out + 10 + 10 * t, in->team_name[t], strnlen(in->team_name[t], 10));
    out[30] = in->gamemode;
    uint8_t* m = out + 31;
    if (in->gamemode == PACKET_MODE_CTF) {
        const PacketCtfState* ctf = &in->ctf;
        m[0] = ctf->team_score[0];
        m[1] = ctf->team_score[1];
        m[2] = ctf->capture_limit;
        m[3] = ctf->intel_flags;
        for (int t = 0; t < 2; t++) {
            uint8_t* intel = m + 4 + 12 * t;
            if (ctf->intel_flags & (1 << t))
                intel[0] = ctf->intel_carrier[t];
            else
                put_vec3(intel, ctf->intel_pos[t]);
            put_vec3(m + 28 + 12 * t, ctf->base[t]);
        }
    } else if (in->gamemode == PACKET_MODE_TC) {
        const PacketTcState* tc = &in->tc;
        m[0] = std::min<uint8_t>(tc->territory_count, PACKET_MAX_TERRITORIES);
        for (int i = 0; i < PACKET_MAX_TERRITORIES; i++) {
            put_vec3(m + 1 + 13 * i, tc->territories[i].pos);
            m[1 + 13 * i + 12] = tc->territories[i].team;
        }
    }
    return length;
}

size_t packet_write_kill_action(const PacketKillAction* in, uint8_t* out, size_t cap) {
    need(4, cap);
    out[0] = in->victim_id;
    out[1] = in->killer_id;
    out[2] = in->kill_type;
    out[3] = in->respawn_time;
    return 4;
}

size_t packet_write_chat_message(const PacketChatMessage* in, uint8_t* out, size_t cap) {
    need(2, cap);
    out[0] = in->player_id;
    out[1] = in->chat_type;
    return put_text(out, cap, 2, in->text, true);
}

size_t packet_write_map_start(const PacketMapStart* in, uint8_t* out, size_t cap) {
    need(4, cap);
    packet_put_u32(out, in->size);
    if (!in->has_crc)
        return 4;
    need(8, cap);
    packet_put_u32(out + 4, in->crc);
    return put_text(out, cap, 8, in->name, true);
}

size_t packet_write_map_data(const PacketMapData* in, uint8_t* out, size_t cap) {
    return put_bytes(out, cap, in->data, in->length);
}

size_t packet_write_player_left(const PacketPlayerLeft* in, uint8_t* out, size_t cap) {
    need(1, cap);
    out[0] = in->player_id;
    return 1;
}

size_t packet_write_territory_capture(const PacketTerritoryCapture* in, uint8_t* out, size_t cap) {
    need(3, cap);
    out[0] = in->territory;
    out[1] = in->winning;
    out[2] = in->team;
    return 3;
}

size_t packet_write_progress_bar(const PacketProgressBar* in, uint8_t* out, size_t cap) {
    need(7, cap);
    out[0] = in->territory;
    out[1] = in->team;
    out[2] = uint8_t(in->rate);
    packet_put_f32(out + 3, in->progress);
    return 7;
}

size_t packet_write_intel_capture(const PacketIntelCapture* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->winning);
}

size_t packet_write_intel_pickup(const PacketIntelPickup* in, uint8_t* out, size_t cap) {
    need(1, cap);
    out[0] = in->player_id;
    return 1;
}

size_t packet_write_intel_drop(const PacketIntelDrop* in, uint8_t* out, size_t cap) {
    need(13, cap);
    out[0] = in->player_id;
    put_vec3(out + 1, in->pos);
    return 13;
}

size_t packet_write_restock(const PacketRestock* in, uint8_t* out, size_t cap) {
    need(1, cap);
    out[0] = in->player_id;
    return 1;
}

size_t packet_write_fog_color(const PacketFogColor* in, uint8_t* out, size_t cap) {
    need(4, cap);
    out[0] = 0;
    packet_color_write(in->color, out + 1);
    return 4;
}

size_t packet_write_weapon_reload(const PacketWeaponReload* in, uint8_t* out, size_t cap) {
    need(3, cap);
    out[0] = in->player_id;
    out[1] = in->ammo;
    out[2] = in->reserve;
    return 3;
}

size_t packet_write_change_team(const PacketChangeTeam* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->team);
}

size_t packet_write_change_weapon(const PacketChangeWeapon* in, uint8_t* out, size_t cap) {
    return put_two(out, cap, in->player_id, in->weapon);
}

size_t packet_write_handshake_init(const PacketHandshakeInit* in, uint8_t* out, size_t cap) {
    return put_bytes(out, cap, in->data, in->length);
}

size_t packet_write_map_cached(const PacketMapCached* in, uint8_t* out, size_t cap) {
    need(1, cap);
    out[0] = in->cached;
    return 1;
}

size_t packet_write_handshake_return(const PacketHandshakeReturn* in, uint8_t* out, size_t cap) {
    return put_bytes(out, cap, in->data, in->length);
}

size_t packet_write_version_response(const PacketVersionResponse* in, uint8_t* out, size_t cap) {
    need(4, cap);
    out[0] = uint8_t(in->client_id);
    out[1] = in->major;
    out[2] = in->minor;
    out[3] = in->revision;
    return put_text(out, cap, 4, in->text, false);
}

size_t packet_write_ext_info(const PacketExtInfo* in, uint8_t* out, size_t cap) {
    size_t length = 1 + 2 * size_t(in->count);
    need(length, cap);
    out[0] = in->count;
    for (int i = 0; i < in->count; i++) {
        out[1 + 2 * i] = in->extensions[i].id;
        out[2 + 2 * i] = in->extensions[i].version;
    }
    return length;
}

size_t packet_write_player_properties(const PacketPlayerProperties* in, uint8_t* out, size_t cap) {
    need(11, cap);
    out[0] = 0;
    out[1] = in->player_id;
    out[2] = in->health;
    out[3] = in->blocks;
    out[4] = in->grenades;
    out[5] = in->ammo;
    out[6] = in->reserve;
    packet_put_u32(out + 7, uint32_t(in->score));
    return 11;
}
