// packet_write.cpp — encoding of every game packet's record into its payload, through the field
// lists of packet_fields.h on a bounded writer.
#include "net/packet_write.h"

#include <algorithm>
#include <cassert>

#include "net/packet_cursor.h"
#include "net/packet_fields.h"

namespace {

// Shared path of the writers except the world update: runs the list over a const record and
// returns the number of bytes produced. The id byte is not part of it, so the caller puts that in
// front.
template <typename R>
size_t write_from(const R* in, uint8_t* out, size_t cap, bool (*fields)(PacketWriter*, const R*)) {
    PacketWriter w = packet_writer(out, cap);
    // The list's verdict is dropped, so values must be within the layout's rules on entry. A tool
    // of 9 would be encoded as it stands and then refused by packet_read_set_tool.
    fields(&w, in);
    // A short buffer is a caller's mistake, caught by assertion and not reported through the
    // return value. Size cap for the longest form the record can take.
    assert(w.ok && "packet_write: buffer too small for the layout");
    return w.pos;
}

}  // namespace

size_t packet_write_position_data(const PacketPositionData* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_position_data);
}

size_t packet_write_orientation_data(const PacketOrientationData* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_orientation_data);
}

// Without ids the entries' player_id values are not sent and the reader numbers entries by
// position, so entry i must then describe player i.
size_t packet_write_world_update(const PacketWorldUpdate* in, uint8_t* out, size_t cap) {
    assert(in->count <= PACKET_MAX_PLAYERS && "packet_write: world update past 256 entries");
    // With ids, 24 entries would take 600 bytes and be read as 25 entries without ids. One more
    // makes 625, which leaves a remainder of 1 when divided by 24. The reader then reports 25
    // entries, the last two alike. The largest count affected is 240, so the repeat stays within
    // 256, but the buffer needs 25 bytes more than count suggests.
    size_t count = in->count;
    // 25 × a multiple of 24 reads back as the 24-byte layout; a repeated entry is harmless.
    bool repeat = in->has_ids && count > 0 && count % 24 == 0;
    PacketWriter w = packet_writer(out, cap);
    // The extra pass has i equal to count, and min turns it back to the last entry. With a count
    // of 0 the loop body never runs, so count - 1 cannot wrap around; the result is an empty
    // payload, which the reader refuses.
    for (size_t i = 0; i < count + (repeat ? 1 : 0); i++)
        fields_world_update_entry(&w, &in->entries[std::min(i, count - 1)], in->has_ids);
    assert(w.ok && "packet_write: buffer too small for the layout");
    return w.pos;
}

size_t packet_write_input_data(const PacketInputData* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_input_data);
}

size_t packet_write_weapon_input(const PacketWeaponInput* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_weapon_input);
}

size_t packet_write_set_hp(const PacketSetHP* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_set_hp);
}

size_t packet_write_hit(const PacketHit* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_hit);
}

size_t packet_write_grenade(const PacketGrenade* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_grenade);
}

size_t packet_write_set_tool(const PacketSetTool* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_set_tool);
}

size_t packet_write_set_color(const PacketSetColor* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_set_color);
}

size_t packet_write_existing_player(const PacketExistingPlayer* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_existing_player);
}

size_t packet_write_move_object(const PacketMoveObject* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_move_object);
}

size_t packet_write_create_player(const PacketCreatePlayer* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_create_player);
}

size_t packet_write_block_action(const PacketBlockAction* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_block_action);
}

size_t packet_write_block_line(const PacketBlockLine* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_block_line);
}

// The mode in the record decides the length: 83 bytes for capture the flag, 240 for territories,
// and the 31-byte head alone for any other value. Each intel slot takes 12 bytes whether it names
// a carrier or a position, so the flags do not change the size.
size_t packet_write_state_data(const PacketStateData* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_state_data);
}

size_t packet_write_kill_action(const PacketKillAction* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_kill_action);
}

size_t packet_write_chat_message(const PacketChatMessage* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_chat_message);
}

// has_crc must be set by the caller, as it chooses the form. When it is false, the record's CRC
// and name are not sent.
size_t packet_write_map_start(const PacketMapStart* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_map_start);
}

size_t packet_write_map_data(const PacketMapData* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_bytes);
}

size_t packet_write_player_left(const PacketPlayerLeft* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_player_left);
}

size_t packet_write_territory_capture(const PacketTerritoryCapture* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_territory_capture);
}

// The progress goes out unclamped; only the reader limits it. A record holding 1.5 therefore reads
// back as 1.
size_t packet_write_progress_bar(const PacketProgressBar* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_progress_bar);
}

size_t packet_write_intel_capture(const PacketIntelCapture* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_intel_capture);
}

size_t packet_write_intel_pickup(const PacketIntelPickup* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_intel_pickup);
}

size_t packet_write_intel_drop(const PacketIntelDrop* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_intel_drop);
}

// Writes the player byte in every case, though the reader also takes an empty payload.
size_t packet_write_restock(const PacketRestock* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_restock);
}

size_t packet_write_fog_color(const PacketFogColor* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_fog_color);
}

size_t packet_write_weapon_reload(const PacketWeaponReload* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_weapon_reload);
}

size_t packet_write_change_team(const PacketChangeTeam* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_change_team);
}

size_t packet_write_change_weapon(const PacketChangeWeapon* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_change_weapon);
}

size_t packet_write_handshake_init(const PacketHandshakeInit* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_bytes);
}

size_t packet_write_map_cached(const PacketMapCached* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_map_cached);
}

size_t packet_write_handshake_return(const PacketHandshakeReturn* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_bytes);
}

// Four bytes come before the text. With no NUL behind it, the receiver can tell where the text
// ends only from the payload length, so nothing may be appended after it.
size_t packet_write_version_response(const PacketVersionResponse* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_version_response);
}

// The length follows from the record's count, 1 + 2 × count bytes, so that many extensions must be
// filled in beforehand.
size_t packet_write_ext_info(const PacketExtInfo* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_ext_info);
}

// The record has no sub-type field: the list's local starts at 0 and is written as byte 0. The
// payload comes to 7 single bytes and a 4-byte score, 11 in all.
size_t packet_write_player_properties(const PacketPlayerProperties* in, uint8_t* out, size_t cap) {
    return write_from(in, out, cap, fields_player_properties);
}
