// packet_fields.h — the field order of every packet layout, written once for the reader and the
// writer alike; only the packet modules include it.
//
// Each list takes a cursor (PacketReader or PacketWriter) and the record (mutable for a reader,
// const for a writer) and makes one cursor call per field in wire order. It returns whether the
// values it met are within the layout's rules (a reader refuses the payload on false). The
// lists follow the layout table's order (packet.cpp), whose rows give the length rules; a test
// holds the two together (a cleared record writes exactly a row's minimum length).
#pragma once

#include <algorithm>

#include "net/packet.h"
#include "net/packet_cursor.h"

// Readers fill a PacketX, writers read a const PacketX: R is either.
template <typename C, typename R>
bool fields_position_data(C* c, R* r) {
    cursor_vec3(c, r->pos);
    return true;
}

template <typename C, typename R>
bool fields_orientation_data(C* c, R* r) {
    cursor_vec3(c, r->orientation);
    return true;
}

// One world-update entry; the 24-byte layout leaves the id out (the entry's index is the id).
template <typename C, typename E>
void fields_world_update_entry(C* c, E* e, bool has_ids) {
    if (has_ids)
        cursor_u8(c, &e->player_id);
    cursor_vec3(c, e->pos);
    cursor_vec3(c, e->orientation);
}

template <typename C, typename R>
bool fields_input_data(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->keys);
    return true;
}

template <typename C, typename R>
bool fields_weapon_input(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->buttons);
    return true;
}

template <typename C, typename R>
bool fields_set_hp(C* c, R* r) {
    cursor_u8(c, &r->health);
    cursor_u8(c, &r->damage_type);
    cursor_f32(c, &r->source[0]);
    cursor_f32(c, &r->source[1]);
    return true;
}

template <typename C, typename R>
bool fields_hit(C* c, R* r) {
    cursor_u8(c, &r->target_id);
    cursor_u8(c, &r->hit_type);
    return true;
}

template <typename C, typename R>
bool fields_grenade(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_f32(c, &r->fuse);
    cursor_vec3(c, r->pos);
    cursor_vec3(c, r->velocity);
    return true;
}

template <typename C, typename R>
bool fields_set_tool(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->tool);
    return r->tool <= 3;  // spade, block, gun, grenade
}

template <typename C, typename R>
bool fields_set_color(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_color(c, &r->color);
    return true;
}

template <typename C, typename R>
bool fields_existing_player(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->team);
    cursor_u8(c, &r->weapon);
    cursor_u8(c, &r->held_tool);
    cursor_u32(c, &r->kills);
    cursor_color(c, &r->color);
    cursor_rest_text(c, r->name, CURSOR_TEXT_NUL);
    return true;
}

template <typename C, typename R>
bool fields_move_object(C* c, R* r) {
    cursor_u8(c, &r->object_id);
    cursor_u8(c, &r->team);
    cursor_vec3(c, r->pos);
    return true;
}

template <typename C, typename R>
bool fields_create_player(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->weapon);
    cursor_u8(c, &r->team);
    cursor_vec3(c, r->pos);
    cursor_rest_text(c, r->name, CURSOR_TEXT_NUL);
    return true;
}

template <typename C, typename R>
bool fields_block_action(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->action);
    cursor_ivec3(c, r->pos);
    return r->action <= 3;
}

template <typename C, typename R>
bool fields_block_line(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_ivec3(c, r->start);
    cursor_ivec3(c, r->end);
    return true;
}

constexpr size_t PACKET_TEAM_NAME_FIELD = 10;  // bytes on the wire, NUL-padded, no terminator

// The 31-byte head, then the mode's data: 52 bytes for capture the flag, 209 for territories.
template <typename C, typename R>
bool fields_state_data(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_color(c, &r->fog_color);
    cursor_color(c, &r->team_color[0]);
    cursor_color(c, &r->team_color[1]);
    cursor_fixed_text(c, r->team_name[0], PACKET_TEAM_NAME_FIELD);
    cursor_fixed_text(c, r->team_name[1], PACKET_TEAM_NAME_FIELD);
    cursor_u8(c, &r->gamemode);
    if (r->gamemode == PACKET_MODE_CTF) {
        auto* ctf = &r->ctf;
        cursor_u8(c, &ctf->team_score[0]);
        cursor_u8(c, &ctf->team_score[1]);
        cursor_u8(c, &ctf->capture_limit);
        cursor_u8(c, &ctf->intel_flags);
        // Either the carrier (one byte and 11 unused) or where the intel lies.
        for (int t = 0; t < 2; t++) {
            if (ctf->intel_flags & (1 << t)) {
                cursor_u8(c, &ctf->intel_carrier[t]);
                cursor_pad(c, 11);
                cursor_clear(c, &ctf->intel_pos[t]);
            } else {
                cursor_vec3(c, ctf->intel_pos[t]);
                cursor_clear(c, &ctf->intel_carrier[t]);
            }
        }
        cursor_vec3(c, ctf->base[0]);
        cursor_vec3(c, ctf->base[1]);
    } else if (r->gamemode == PACKET_MODE_TC) {
        auto* tc = &r->tc;
        // The 16 records are always there; a larger count would index past them.
        cursor_u8_at_most(c, &tc->territory_count, PACKET_MAX_TERRITORIES);
        for (int i = 0; i < PACKET_MAX_TERRITORIES; i++) {
            cursor_vec3(c, tc->territories[i].pos);
            cursor_u8(c, &tc->territories[i].team);
        }
    }
    return true;
}

template <typename C, typename R>
bool fields_kill_action(C* c, R* r) {
    cursor_u8(c, &r->victim_id);
    cursor_u8(c, &r->killer_id);
    cursor_u8(c, &r->kill_type);
    cursor_u8(c, &r->respawn_time);
    return r->kill_type <= 6;
}

template <typename C, typename R>
bool fields_chat_message(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->chat_type);
    cursor_rest_text(c, r->text, CURSOR_TEXT_NUL);
    return true;
}

// has_crc: a reader sets it from the length before the list runs.
template <typename C, typename R>
bool fields_map_start(C* c, R* r) {
    cursor_u32(c, &r->size);
    if (r->has_crc) {
        cursor_u32(c, &r->crc);
        cursor_rest_text(c, r->name, CURSOR_TEXT_NUL);
    } else {
        cursor_clear(c, &r->crc);
        cursor_clear(c, &r->name);
    }
    return true;
}

template <typename C, typename R>
bool fields_bytes(C* c, R* r) {
    cursor_rest_bytes(c, &r->data, &r->length);
    return true;
}

template <typename C, typename R>
bool fields_player_left(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    return true;
}

template <typename C, typename R>
bool fields_territory_capture(C* c, R* r) {
    cursor_u8(c, &r->territory);
    cursor_u8(c, &r->winning);
    cursor_u8(c, &r->team);
    return true;
}

template <typename C, typename R>
bool fields_progress_bar(C* c, R* r) {
    cursor_u8(c, &r->territory);
    cursor_u8(c, &r->team);
    cursor_i8(c, &r->rate);
    cursor_f32(c, &r->progress);
    return true;
}

template <typename C, typename R>
bool fields_intel_capture(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->winning);
    return true;
}

template <typename C, typename R>
bool fields_intel_pickup(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    return true;
}

template <typename C, typename R>
bool fields_intel_drop(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_vec3(c, r->pos);
    return true;
}

// Servers may send it empty: the reader's cursor then yields player 0.
template <typename C, typename R>
bool fields_restock(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    return true;
}

// A byte nobody reads before the colour.
template <typename C, typename R>
bool fields_fog_color(C* c, R* r) {
    cursor_pad(c, 1);
    cursor_color(c, &r->color);
    return true;
}

template <typename C, typename R>
bool fields_weapon_reload(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->ammo);
    cursor_u8(c, &r->reserve);
    return true;
}

template <typename C, typename R>
bool fields_change_team(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->team);
    return true;
}

template <typename C, typename R>
bool fields_change_weapon(C* c, R* r) {
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->weapon);
    return true;
}

template <typename C, typename R>
bool fields_map_cached(C* c, R* r) {
    cursor_u8(c, &r->cached);
    return true;
}

// The text ends the packet without a NUL.
template <typename C, typename R>
bool fields_version_response(C* c, R* r) {
    cursor_char(c, &r->client_id);
    cursor_u8(c, &r->major);
    cursor_u8(c, &r->minor);
    cursor_u8(c, &r->revision);
    cursor_rest_text(c, r->text, CURSOR_TEXT_BARE);
    return true;
}

template <typename C, typename R>
bool fields_ext_info(C* c, R* r) {
    cursor_u8(c, &r->count);
    for (int i = 0; i < r->count; i++) {
        cursor_u8(c, &r->extensions[i].id);
        cursor_u8(c, &r->extensions[i].version);
    }
    return true;
}

// Sub-type 0 (the only one) in byte 0, then the player's numbers.
template <typename C, typename R>
bool fields_player_properties(C* c, R* r) {
    uint8_t sub_type = 0;
    cursor_u8(c, &sub_type);
    cursor_u8(c, &r->player_id);
    cursor_u8(c, &r->health);
    cursor_u8(c, &r->blocks);
    cursor_u8(c, &r->grenades);
    cursor_u8(c, &r->ammo);
    cursor_u8(c, &r->reserve);
    cursor_i32(c, &r->score);
    return sub_type == 0;
}
