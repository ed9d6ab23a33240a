// packet_read.cpp — decoding of every game packet's payload into its record, through the
// field lists of packet_fields.h on a bounded reader.
#include "net/packet_read.h"

#include <algorithm>
#include <cstring>

#include "net/packet_cursor.h"
#include "net/packet_fields.h"

namespace {

// Gate that runs before a reader touches its record; only packet_read_restock goes without it. An
// id with no row for that direction gives a null layout and is refused before the length rule
// could use it. The payload goes along with the length because some lengths depend on content: the
// mode in byte 30 of state data, or the count in byte 0 of ext info.
bool fits(PacketDirection direction, uint8_t id, const uint8_t* payload, size_t length) {
    const PacketLayout* layout = packet_layout(direction, id);
    return layout && packet_length_ok(layout, payload, length);
}

// A layout whose values all pass reads straight into the record: the length rule already
// guarantees every field is there.
template <typename R>
bool read_into(PacketDirection direction, uint8_t id, const uint8_t* payload, size_t length, R* out,
               bool (*fields)(PacketReader*, R*)) {
    if (!fits(direction, id, payload, length))
        return false;
    PacketReader r = packet_reader(payload, length);
    // The lists passed here all return true, so the verdict rests on r.ok. Fields go into the
    // caller's record as they are decoded, with nothing to undo them, so a list that can return
    // false belongs in read_checked.
    return fields(&r, out) && r.ok;
}

// A layout with value checks reads into a copy, so that a refused payload leaves the record.
template <typename R>
bool read_checked(PacketDirection direction, uint8_t id, const uint8_t* payload, size_t length, R* out,
                  bool (*fields)(PacketReader*, R*)) {
    if (!fits(direction, id, payload, length))
        return false;
    PacketReader r = packet_reader(payload, length);
    // Byte copies, padding included: a record read twice from one payload compares equal.
    R copy;
    // Starting from the caller's bytes rather than a blank record means that whatever the list
    // does not set survives the copy back. The raw copy needs R to be trivially copyable, so a
    // record read this way must not own memory.
    std::memcpy(static_cast<void*>(&copy), out, sizeof copy);
    // The list decodes every field before it judges one, so on a refusal the copy already holds
    // the bad value, such as a tool of 4. Returning here drops the copy and leaves out as it was.
    if (!fields(&r, &copy) || !r.ok)
        return false;
    std::memcpy(static_cast<void*>(out), &copy, sizeof copy);
    return true;
}

// Each entry through a reader of its own fixed size: the compiler then sees every field's
// bounds check pass and drops it, which keeps the busiest packet at the speed of fixed offsets.
template <bool HasIds>
void read_entries(PacketReader* r, PacketWorldUpdateEntry* entries, size_t count) {
    // An entry is two vectors of 12 bytes, plus one byte when it carries the id. With ids, entry 2
    // starts at byte 50: the id is at 50, the position at 51-62 and the orientation at 63-74.
    constexpr size_t stride = HasIds ? 25 : 24;
    // All the entries are claimed in one bounds check. When the bytes are not there, no entry is
    // written, and the caller learns of it from r.ok.
    const uint8_t* block = cursor_take(r, stride * count);
    if (!block)
        return;
    for (size_t i = 0; i < count; i++) {
        // The entry reader's own ok is not looked at: the block holds stride × count bytes, and
        // one entry uses exactly stride of them. A field added to fields_world_update_entry must
        // change the stride as well.
        PacketReader entry = packet_reader(block + stride * i, stride);
        // The cast to a byte loses nothing, because the caller caps count at PACKET_MAX_PLAYERS
        // (256), making 255 the last index.
        if (!HasIds)
            entries[i].player_id = uint8_t(i);  // the 24-byte layout's id is the entry's index
        fields_world_update_entry(&entry, &entries[i], HasIds);
    }
}

// The direction is half of the key to the layout table. Five readers look their row up as
// to-server: hit, change team, map cached, handshake return and version response. The other
// readers that check a row use the to-client one.
constexpr PacketDirection C = PACKET_TO_CLIENT;
constexpr PacketDirection S = PACKET_TO_SERVER;

}  // namespace

bool packet_read_position_data(const uint8_t* payload, size_t length, PacketPositionData* out) {
    return read_into(C, PACKET_POSITION_DATA, payload, length, out, fields_position_data);
}

bool packet_read_orientation_data(const uint8_t* payload, size_t length, PacketOrientationData* out) {
    return read_into(C, PACKET_ORIENTATION_DATA, payload, length, out, fields_orientation_data);
}

// The entry size is not in the packet and has to be worked out from the length, so this reader
// does not go through read_into with a single field list.
bool packet_read_world_update(const uint8_t* payload, size_t length, PacketWorldUpdate* out) {
    if (!fits(C, PACKET_WORLD_UPDATE, payload, length))
        return false;
    // A length that is a multiple of both sizes (600) is read with 24-byte entries.
    bool has_ids = length % 24 != 0;
    // A length of 48 gives 2 entries without ids, and 50 leaves a remainder of 2 and gives 2
    // entries with ids. At 7200 bytes the division yields 300, which is cut to 256 so that the
    // loop stays within the entries; the rest of the payload is ignored.
    size_t count = std::min(length / (has_ids ? 25 : 24), size_t(PACKET_MAX_PLAYERS));
    out->has_ids = has_ids;
    out->count = uint32_t(count);
    PacketReader r = packet_reader(payload, length);
    if (has_ids)
        read_entries<true>(&r, out->entries, count);
    else
        read_entries<false>(&r, out->entries, count);
    return r.ok;
}

bool packet_read_input_data(const uint8_t* payload, size_t length, PacketInputData* out) {
    return read_into(C, PACKET_INPUT_DATA, payload, length, out, fields_input_data);
}

bool packet_read_weapon_input(const uint8_t* payload, size_t length, PacketWeaponInput* out) {
    return read_into(C, PACKET_WEAPON_INPUT, payload, length, out, fields_weapon_input);
}

bool packet_read_set_hp(const uint8_t* payload, size_t length, PacketSetHP* out) {
    return read_into(C, PACKET_SET_HP, payload, length, out, fields_set_hp);
}

bool packet_read_hit(const uint8_t* payload, size_t length, PacketHit* out) {
    return read_into(S, PACKET_HIT, payload, length, out, fields_hit);
}

bool packet_read_grenade(const uint8_t* payload, size_t length, PacketGrenade* out) {
    return read_into(C, PACKET_GRENADE, payload, length, out, fields_grenade);
}

// Uses the checked path because fields_set_tool can refuse a value; the block action, kill action
// and player properties readers do so for the same reason.
bool packet_read_set_tool(const uint8_t* payload, size_t length, PacketSetTool* out) {
    return read_checked(C, PACKET_SET_TOOL, payload, length, out, fields_set_tool);
}

bool packet_read_set_color(const uint8_t* payload, size_t length, PacketSetColor* out) {
    return read_into(C, PACKET_SET_COLOR, payload, length, out, fields_set_color);
}

bool packet_read_existing_player(const uint8_t* payload, size_t length, PacketExistingPlayer* out) {
    return read_into(C, PACKET_EXISTING_PLAYER, payload, length, out, fields_existing_player);
}

bool packet_read_move_object(const uint8_t* payload, size_t length, PacketMoveObject* out) {
    return read_into(C, PACKET_MOVE_OBJECT, payload, length, out, fields_move_object);
}

bool packet_read_create_player(const uint8_t* payload, size_t length, PacketCreatePlayer* out) {
    return read_into(C, PACKET_CREATE_PLAYER, payload, length, out, fields_create_player);
}

bool packet_read_block_action(const uint8_t* payload, size_t length, PacketBlockAction* out) {
    return read_checked(C, PACKET_BLOCK_ACTION, payload, length, out, fields_block_action);
}

bool packet_read_block_line(const uint8_t* payload, size_t length, PacketBlockLine* out) {
    return read_into(C, PACKET_BLOCK_LINE, payload, length, out, fields_block_line);
}

// The head is 31 bytes: id 1, three colours 9, two names 20, mode 1. Capture the flag adds 4 + 2 ×
// 12 + 2 × 12 = 52, making 83, and territories add 1 + 16 × 13 = 209, making 240. The list
// branches on the mode it has just stored in the record.
bool packet_read_state_data(const uint8_t* payload, size_t length, PacketStateData* out) {
    return read_into(C, PACKET_STATE_DATA, payload, length, out, fields_state_data);
}

bool packet_read_kill_action(const uint8_t* payload, size_t length, PacketKillAction* out) {
    return read_checked(C, PACKET_KILL_ACTION, payload, length, out, fields_kill_action);
}

bool packet_read_chat_message(const uint8_t* payload, size_t length, PacketChatMessage* out) {
    return read_into(C, PACKET_CHAT_MESSAGE, payload, length, out, fields_chat_message);
}

bool packet_read_map_start(const uint8_t* payload, size_t length, PacketMapStart* out) {
    if (!fits(C, PACKET_MAP_START, payload, length))
        return false;
    // Has to be set before the list runs, since fields_map_start branches on it, and after the
    // length check, so that a refused payload leaves the flag alone. Length 4 stops after the
    // size; length 8 holds size and CRC with an empty name.
    out->has_crc = length != 4;  // the layout is told by its length
    PacketReader r = packet_reader(payload, length);
    return fields_map_start(&r, out) && r.ok;
}

// The payload has no fields of its own and is one run of bytes. Both handshake readers share the
// same list, which asks only that the record have data and length members.
bool packet_read_map_data(const uint8_t* payload, size_t length, PacketMapData* out) {
    return read_into(C, PACKET_MAP_DATA, payload, length, out, fields_bytes);
}

bool packet_read_player_left(const uint8_t* payload, size_t length, PacketPlayerLeft* out) {
    return read_into(C, PACKET_PLAYER_LEFT, payload, length, out, fields_player_left);
}

bool packet_read_territory_capture(const uint8_t* payload, size_t length, PacketTerritoryCapture* out) {
    return read_into(C, PACKET_TERRITORY_CAPTURE, payload, length, out, fields_territory_capture);
}

bool packet_read_progress_bar(const uint8_t* payload, size_t length, PacketProgressBar* out) {
    // The clamp below works on the record itself, so it must wait until the read has succeeded;
    // after a refusal, out->progress is still the caller's value.
    if (!read_into(C, PACKET_PROGRESS_BAR, payload, length, out, fields_progress_bar))
        return false;
    // Written so that a NaN fails both tests and reads as 0.
    float progress = out->progress;
    // For example, 0.25 stays, 1.5 and infinity become 1, and -0.2 becomes 0.
    out->progress = progress > 0.0f ? (progress < 1.0f ? progress : 1.0f) : 0.0f;
    return true;
}

bool packet_read_intel_capture(const uint8_t* payload, size_t length, PacketIntelCapture* out) {
    return read_into(C, PACKET_INTEL_CAPTURE, payload, length, out, fields_intel_capture);
}

bool packet_read_intel_pickup(const uint8_t* payload, size_t length, PacketIntelPickup* out) {
    return read_into(C, PACKET_INTEL_PICKUP, payload, length, out, fields_intel_pickup);
}

bool packet_read_intel_drop(const uint8_t* payload, size_t length, PacketIntelDrop* out) {
    return read_into(C, PACKET_INTEL_DROP, payload, length, out, fields_intel_drop);
}

bool packet_read_restock(const uint8_t* payload, size_t length, PacketRestock* out) {
    // Any length: an empty payload leaves the cursor short, which reads as player 0.
    PacketReader r = packet_reader(payload, length);
    // r.ok is deliberately left out of the result, as it would turn the empty payload into a
    // failure. fields_restock returns true, so this reader accepts every payload.
    return fields_restock(&r, out);
}

bool packet_read_fog_color(const uint8_t* payload, size_t length, PacketFogColor* out) {
    return read_into(C, PACKET_FOG_COLOR, payload, length, out, fields_fog_color);
}

bool packet_read_weapon_reload(const uint8_t* payload, size_t length, PacketWeaponReload* out) {
    return read_into(C, PACKET_WEAPON_RELOAD, payload, length, out, fields_weapon_reload);
}

bool packet_read_change_team(const uint8_t* payload, size_t length, PacketChangeTeam* out) {
    return read_into(S, PACKET_CHANGE_TEAM, payload, length, out, fields_change_team);
}

bool packet_read_change_weapon(const uint8_t* payload, size_t length, PacketChangeWeapon* out) {
    return read_into(C, PACKET_CHANGE_WEAPON, payload, length, out, fields_change_weapon);
}

bool packet_read_handshake_init(const uint8_t* payload, size_t length, PacketHandshakeInit* out) {
    return read_into(C, PACKET_HANDSHAKE_INIT, payload, length, out, fields_bytes);
}

bool packet_read_map_cached(const uint8_t* payload, size_t length, PacketMapCached* out) {
    return read_into(S, PACKET_MAP_CACHED, payload, length, out, fields_map_cached);
}

bool packet_read_handshake_return(const uint8_t* payload, size_t length, PacketHandshakeReturn* out) {
    return read_into(S, PACKET_HANDSHAKE_RETURN, payload, length, out, fields_bytes);
}

bool packet_read_version_response(const uint8_t* payload, size_t length, PacketVersionResponse* out) {
    return read_into(S, PACKET_VERSION_RESPONSE, payload, length, out, fields_version_response);
}

// The count is stored first and then bounds the list's own loop: a count of 3 needs 1 + 2 × 3 = 7
// bytes. Entries past the count keep their earlier contents.
bool packet_read_ext_info(const uint8_t* payload, size_t length, PacketExtInfo* out) {
    return read_into(C, PACKET_EXT_INFO, payload, length, out, fields_ext_info);
}

// The sub-type lives only in a local of the list and is not kept in the record. It is judged after
// the other fields are decoded, so the checked copy is what keeps another sub-type's bytes out of
// the caller's record.
bool packet_read_player_properties(const uint8_t* payload, size_t length, PacketPlayerProperties* out) {
    return read_checked(C, PACKET_PLAYER_PROPERTIES, payload, length, out, fields_player_properties);
}
