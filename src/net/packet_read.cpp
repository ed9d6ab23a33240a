// packet_read.cpp — decoding of every game packet's payload into its record.
#include "net/packet_read.h"

#include <algorithm>
#include <cstring>

namespace {

bool fits(PacketDirection direction, uint8_t id, const uint8_t* payload, size_t length) {
    const PacketLayout* layout = packet_layout(direction, id);
    return layout && packet_length_ok(layout, payload, length);
}

void get_vec3(const uint8_t* p, float out[3]) {
    out[0] = packet_get_f32(p);
    out[1] = packet_get_f32(p + 4);
    out[2] = packet_get_f32(p + 8);
}

void get_ivec3(const uint8_t* p, int32_t out[3]) {
    out[0] = int32_t(packet_get_u32(p));
    out[1] = int32_t(packet_get_u32(p + 4));
    out[2] = int32_t(packet_get_u32(p + 8));
}

// A text from offset `from` to the packet's end, up to a NUL if one is there, cut to fit.
void get_text(const uint8_t* payload, size_t length, size_t from, char* out, size_t cap) {
    size_t n = 0;
    if (from < length) {
        const uint8_t* text = payload + from;
        size_t avail = length - from;
        const void* nul = std::memchr(text, 0, avail);
        n = nul ? size_t(static_cast<const uint8_t*>(nul) - text) : avail;
        n = std::min(n, cap - 1);
        std::memcpy(out, text, n);
    }
    out[n] = 0;
}

}  // namespace

bool packet_read_position_data(const uint8_t* payload, size_t length, PacketPositionData* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_POSITION_DATA, payload, length))
        return false;
    get_vec3(payload, out->pos);
    return true;
}

bool packet_read_orientation_data(const uint8_t* payload, size_t length, PacketOrientationData* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_ORIENTATION_DATA, payload, length))
        return false;
    get_vec3(payload, out->orientation);
    return true;
}

bool packet_read_world_update(const uint8_t* payload, size_t length, PacketWorldUpdate* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_WORLD_UPDATE, payload, length))
        return false;
    // A length that is a multiple of both sizes (600) is read with 24-byte entries.
    out->has_ids = length % 24 != 0;
    size_t stride = out->has_ids ? 25 : 24;
    size_t count = std::min(length / stride, size_t(PACKET_MAX_PLAYERS));
    out->count = uint32_t(count);
    for (size_t i = 0; i < count; i++) {
        const uint8_t* p = payload + i * stride;
        PacketWorldUpdateEntry* e = &out->entries[i];
        if (out->has_ids) {
            e->player_id = p[0];
            p++;
        } else {
            e->player_id = uint8_t(i);
        }
        get_vec3(p, e->pos);
        get_vec3(p + 12, e->orientation);
    }
    return true;
}

bool packet_read_input_data(const uint8_t* payload, size_t length, PacketInputData* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_INPUT_DATA, payload, length))
        return false;
    out->player_id = payload[0];
    out->keys = payload[1];
    return true;
}

bool packet_read_weapon_input(const uint8_t* payload, size_t length, PacketWeaponInput* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_WEAPON_INPUT, payload, length))
        return false;
    out->player_id = payload[0];
    out->buttons = payload[1];
    return true;
}

bool packet_read_set_hp(const uint8_t* payload, size_t length, PacketSetHP* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_SET_HP, payload, length))
        return false;
    out->health = payload[0];
    out->damage_type = payload[1];
    out->source[0] = packet_get_f32(payload + 2);
    out->source[1] = packet_get_f32(payload + 6);
    return true;
}

bool packet_read_hit(const uint8_t* payload, size_t length, PacketHit* out) {
    if (!fits(PACKET_TO_SERVER, PACKET_HIT, payload, length))
        return false;
    out->target_id = payload[0];
    out->hit_type = payload[1];
    return true;
}

bool packet_read_grenade(const uint8_t* payload, size_t length, PacketGrenade* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_GRENADE, payload, length))
        return false;
    out->player_id = payload[0];
    out->fuse = packet_get_f32(payload + 1);
    get_vec3(payload + 5, out->pos);
    get_vec3(payload + 17, out->velocity);
    return true;
}

bool packet_read_set_tool(const uint8_t* payload, size_t length, PacketSetTool* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_SET_TOOL, payload, length) || payload[1] > 3)
        return false;
    out->player_id = payload[0];
    out->tool = payload[1];
    return true;
}

bool packet_read_set_color(const uint8_t* payload, size_t length, PacketSetColor* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_SET_COLOR, payload, length))
        return false;
    out->player_id = payload[0];
    out->color = packet_color_read(payload + 1);
    return true;
}

bool packet_read_existing_player(const uint8_t* payload, size_t length, PacketExistingPlayer* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_EXISTING_PLAYER, payload, length))
        return false;
    out->player_id = payload[0];
    out->team = payload[1];
    out->weapon = payload[2];
    out->held_tool = payload[3];
    out->kills = packet_get_u32(payload + 4);
    out->color = packet_color_read(payload + 8);
    get_text(payload, length, 11, out->name, sizeof out->name);
    return true;
}

bool packet_read_move_object(const uint8_t* payload, size_t length, PacketMoveObject* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_MOVE_OBJECT, payload, length))
        return false;
    out->object_id = payload[0];
    out->team = payload[1];
    get_vec3(payload + 2, out->pos);
    return true;
}

bool packet_read_create_player(const uint8_t* payload, size_t length, PacketCreatePlayer* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_CREATE_PLAYER, payload, length))
        return false;
    out->player_id = payload[0];
    out->weapon = payload[1];
    out->team = payload[2];
    get_vec3(payload + 3, out->pos);
    get_text(payload, length, 15, out->name, sizeof out->name);
    return true;
}

bool packet_read_block_action(const uint8_t* payload, size_t length, PacketBlockAction* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_BLOCK_ACTION, payload, length) || payload[1] > 3)
        return false;
    out->player_id = payload[0];
    out->action = payload[1];
    get_ivec3(payload + 2, out->pos);
    return true;
}

bool packet_read_block_line(const uint8_t* payload, size_t length, PacketBlockLine* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_BLOCK_LINE, payload, length))
        return false;
    out->player_id = payload[0];
    get_ivec3(payload + 1, out->start);
    get_ivec3(payload + 13, out->end);
    return true;
}

bool packet_read_state_data(const uint8_t* payload, size_t length, PacketStateData* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_STATE_DATA, payload, length))
        return false;
    out->player_id = payload[0];
    out->fog_color = packet_color_read(payload + 1);
    out->team_color[0] = packet_color_read(payload + 4);
    out->team_color[1] = packet_color_read(payload + 7);
    for (int t = 0; t < 2; t++) {
        // Ten bytes without terminator; an embedded NUL ends the name early.
        const uint8_t* name = payload + 10 + 10 * t;
        const void* nul = std::memchr(name, 0, 10);
        size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - name) : 10;
        std::memset(out->team_name[t], 0, PACKET_TEAM_NAME_SIZE);
        std::memcpy(out->team_name[t], name, n);
    }
    out->gamemode = payload[30];
    const uint8_t* m = payload + 31;
    if (out->gamemode == PACKET_MODE_CTF) {
        PacketCtfState* ctf = &out->ctf;
        ctf->team_score[0] = m[0];
        ctf->team_score[1] = m[1];
        ctf->capture_limit = m[2];
        ctf->intel_flags = m[3];
        for (int t = 0; t < 2; t++) {
            const uint8_t* intel = m + 4 + 12 * t;
            if (ctf->intel_flags & (1 << t)) {
                ctf->intel_carrier[t] = intel[0];
                ctf->intel_pos[t][0] = ctf->intel_pos[t][1] = ctf->intel_pos[t][2] = 0.0f;
            } else {
                ctf->intel_carrier[t] = 0;
                get_vec3(intel, ctf->intel_pos[t]);
            }
            get_vec3(m + 28 + 12 * t, ctf->base[t]);
        }
    } else if (out->gamemode == PACKET_MODE_TC) {
        PacketTcState* tc = &out->tc;
        // The 16 records are always there; a larger count would index past them.
        tc->territory_count = std::min<uint8_t>(m[0], PACKET_MAX_TERRITORIES);
        for (int i = 0; i < PACKET_MAX_TERRITORIES; i++) {
            const uint8_t* r = m + 1 + 13 * i;
            get_vec3(r, tc->territories[i].pos);
            tc->territories[i].team = r[12];
        }
    }
    return true;
}

bool packet_read_kill_action(const uint8_t* payload, size_t length, PacketKillAction* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_KILL_ACTION, payload, length) || payload[2] > 6)
        return false;
    out->victim_id = payload[0];
    out->killer_id = payload[1];
    out->kill_type = payload[2];
    out->respawn_time = payload[3];
    return true;
}

bool packet_read_chat_message(const uint8_t* payload, size_t length, PacketChatMessage* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_CHAT_MESSAGE, payload, length))
        return false;
    out->player_id = payload[0];
    out->chat_type = payload[1];
    get_text(payload, length, 2, out->text, sizeof out->text);
    return true;
}

bool packet_read_map_start(const uint8_t* payload, size_t length, PacketMapStart* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_MAP_START, payload, length))
        return false;
    out->size = packet_get_u32(payload);
    out->has_crc = length != 4;
    out->crc = out->has_crc ? packet_get_u32(payload + 4) : 0;
    get_text(payload, length, out->has_crc ? 8 : length, out->name, sizeof out->name);
    return true;
}

bool packet_read_map_data(const uint8_t* payload, size_t length, PacketMapData* out) {
    out->data = payload;
    out->length = length;
    return true;
}

bool packet_read_player_left(const uint8_t* payload, size_t length, PacketPlayerLeft* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_PLAYER_LEFT, payload, length))
        return false;
    out->player_id = payload[0];
    return true;
}

bool packet_read_territory_capture(const uint8_t* payload, size_t length, PacketTerritoryCapture* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_TERRITORY_CAPTURE, payload, length))
        return false;
    out->territory = payload[0];
    out->winning = payload[1];
    out->team = payload[2];
    return true;
}

bool packet_read_progress_bar(const uint8_t* payload, size_t length, PacketProgressBar* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_PROGRESS_BAR, payload, length))
        return false;
    out->territory = payload[0];
    out->team = payload[1];
    out->rate = int8_t(payload[2]);
    float progress = packet_get_f32(payload + 3);
    // Written so that a NaN fails both tests and reads as 0.
    out->progress = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
    return true;
}

bool packet_read_intel_capture(const uint8_t* payload, size_t length, PacketIntelCapture* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_INTEL_CAPTURE, payload, length))
        return false;
    out->player_id = payload[0];
    out->winning = payload[1];
    return true;
}

bool packet_read_intel_pickup(const uint8_t* payload, size_t length, PacketIntelPickup* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_INTEL_PICKUP, payload, length))
        return false;
    out->player_id = payload[0];
    return true;
}

bool packet_read_intel_drop(const uint8_t* payload, size_t length, PacketIntelDrop* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_INTEL_DROP, payload, length))
        return false;
    out->player_id = payload[0];
    get_vec3(payload + 1, out->pos);
    return true;
}

bool packet_read_restock(const uint8_t* payload, size_t length, PacketRestock* out) {
    out->player_id = length > 0 ? payload[0] : 0;
    return true;
}

bool packet_read_fog_color(const uint8_t* payload, size_t length, PacketFogColor* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_FOG_COLOR, payload, length))
        return false;
    out->color = packet_color_read(payload + 1);
    return true;
}

bool packet_read_weapon_reload(const uint8_t* payload, size_t length, PacketWeaponReload* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_WEAPON_RELOAD, payload, length))
        return false;
    out->player_id = payload[0];
    out->ammo = payload[1];
    out->reserve = payload[2];
    return true;
}

bool packet_read_change_team(const uint8_t* payload, size_t length, PacketChangeTeam* out) {
    if (!fits(PACKET_TO_SERVER, PACKET_CHANGE_TEAM, payload, length))
        return false;
    out->player_id = payload[0];
    out->team = payload[1];
    return true;
}

bool packet_read_change_weapon(const uint8_t* payload, size_t length, PacketChangeWeapon* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_CHANGE_WEAPON, payload, length))
        return false;
    out->player_id = payload[0];
    out->weapon = payload[1];
    return true;
}

bool packet_read_handshake_init(const uint8_t* payload, size_t length, PacketHandshakeInit* out) {
    out->data = payload;
    out->length = length;
    return true;
}

bool packet_read_map_cached(const uint8_t* payload, size_t length, PacketMapCached* out) {
    if (!fits(PACKET_TO_SERVER, PACKET_MAP_CACHED, payload, length))
        return false;
    out->cached = payload[0];
    return true;
}

bool packet_read_handshake_return(const uint8_t* payload, size_t length, PacketHandshakeReturn* out) {
    out->data = payload;
    out->length = length;
    return true;
}

bool packet_read_version_response(const uint8_t* payload, size_t length, PacketVersionResponse* out) {
    if (!fits(PACKET_TO_SERVER, PACKET_VERSION_RESPONSE, payload, length))
        return false;
    out->client_id = char(payload[0]);
    out->major = payload[1];
    out->minor = payload[2];
    out->revision = payload[3];
    get_text(payload, length, 4, out->text, sizeof out->text);
    return true;
}

bool packet_read_ext_info(const uint8_t* payload, size_t length, PacketExtInfo* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_EXT_INFO, payload, length))
        return false;
    out->count = payload[0];
    for (int i = 0; i < out->count; i++) {
        out->extensions[i].id = payload[1 + 2 * i];
        out->extensions[i].version = payload[2 + 2 * i];
    }
    return true;
}

bool packet_read_player_properties(const uint8_t* payload, size_t length, PacketPlayerProperties* out) {
    if (!fits(PACKET_TO_CLIENT, PACKET_PLAYER_PROPERTIES, payload, length) || payload[0] != 0)
        return false;
    out->player_id = payload[1];
    out->health = payload[2];
    out->blocks = payload[3];
    out->grenades = payload[4];
    out->ammo = payload[5];
    out->reserve = payload[6];
    out->score = int32_t(packet_get_u32(payload + 7));
    return true;
}
