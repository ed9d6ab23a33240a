// packet.cpp — the layout table of every game packet in both directions, its length rules,
// and the wire conversions of coordinates and colours.
#include "net/packet.h"

#include <cstring>

#include "core/color.h"
#include "net/packet_read.h"
#include "net/packet_write.h"
#include "world/coords.h"

namespace {

// The table's erased entry points clear the record first, so that a record read through the
// table compares byte for byte (padding included) with another read of the same payload.
template <typename R, bool (*Read)(const uint8_t*, size_t, R*)>
bool read_erased(const uint8_t* payload, size_t length, void* record) {
    // This happens before the payload is checked, so a refused payload also wipes the record. The
    // caller's buffer must have room for the row's record_size bytes.
    std::memset(record, 0, sizeof(R));
    return Read(payload, length, static_cast<R*>(record));
}

// Gives each typed writer the one signature the table can hold. The record pointer must point to
// the row's own record type, since the cast cannot check it.
template <typename R, size_t (*Write)(const R*, uint8_t*, size_t)>
size_t write_erased(const void* record, uint8_t* out, size_t cap) {
    return Write(static_cast<const R*>(record), out, cap);
}

// Packets whose payload nobody reads (short player data, version request).
bool read_nothing(const uint8_t*, size_t, void*) { return true; }
// A length of 0 stands for an empty payload here, not for a failure.
size_t write_nothing(const void*, uint8_t*, size_t) { return 0; }

constexpr PacketDirection C = PACKET_TO_CLIENT;
constexpr PacketDirection S = PACKET_TO_SERVER;

// Name is used both as a string and as a type, and fn is pasted onto the reader and writer names.
// ROW(C, 11, MoveObject, move_object, ...) yields "PacketMoveObject", sizeof(PacketMoveObject),
// packet_read_move_object and packet_write_move_object, so a new row needs all of these to exist.
#define ROW(dir, id, Name, fn, rule, min)                                                   \
    PacketLayout {                                                                          \
        id, dir, "Packet" #Name, rule, min, sizeof(Packet##Name),                           \
            &read_erased<Packet##Name, packet_read_##fn>,                                   \
            &write_erased<Packet##Name, packet_write_##fn>                                  \
    }
// A row without a record: the record size is 0, any length passes and the record pointer is never
// touched.
#define BARE(dir, id, Name) \
    PacketLayout { id, dir, "Packet" #Name, PACKET_LENGTH_ANY, 0, 0, &read_nothing, &write_nothing }

// An id may mean different packets by direction, such as 5 and 31, so each direction has its own
// rows. The last number is the minimum length, for example 14 for MoveObject: two single bytes and
// three 4-byte floats. Rows can stand in any order, but an id repeated within one direction would
// resolve to the later row.
constexpr PacketLayout kLayouts[] = {
    // server to client
    ROW(C, 0, PositionData, position_data, PACKET_LENGTH_MIN, 12),
    ROW(C, 1, OrientationData, orientation_data, PACKET_LENGTH_MIN, 12),
    ROW(C, 2, WorldUpdate, world_update, PACKET_LENGTH_WORLD_UPDATE, 24),
    ROW(C, 3, InputData, input_data, PACKET_LENGTH_MIN, 2),
    ROW(C, 4, WeaponInput, weapon_input, PACKET_LENGTH_MIN, 2),
    ROW(C, 5, SetHP, set_hp, PACKET_LENGTH_MIN, 10),
    ROW(C, 6, Grenade, grenade, PACKET_LENGTH_MIN, 29),
    ROW(C, 7, SetTool, set_tool, PACKET_LENGTH_MIN, 2),
    ROW(C, 8, SetColor, set_color, PACKET_LENGTH_MIN, 4),
    ROW(C, 9, ExistingPlayer, existing_player, PACKET_LENGTH_TEXT, 11),
    BARE(C, 10, ShortPlayerData),
    ROW(C, 11, MoveObject, move_object, PACKET_LENGTH_MIN, 14),
    ROW(C, 12, CreatePlayer, create_player, PACKET_LENGTH_TEXT, 15),
    ROW(C, 13, BlockAction, block_action, PACKET_LENGTH_MIN, 14),
    ROW(C, 14, BlockLine, block_line, PACKET_LENGTH_MIN, 25),
    ROW(C, 15, StateData, state_data, PACKET_LENGTH_STATE_DATA, 31),
    ROW(C, 16, KillAction, kill_action, PACKET_LENGTH_MIN, 4),
    ROW(C, 17, ChatMessage, chat_message, PACKET_LENGTH_TEXT, 2),
    ROW(C, 18, MapStart, map_start, PACKET_LENGTH_MAP_START, 4),
    ROW(C, 19, MapData, map_data, PACKET_LENGTH_ANY, 0),
    ROW(C, 20, PlayerLeft, player_left, PACKET_LENGTH_MIN, 1),
    ROW(C, 21, TerritoryCapture, territory_capture, PACKET_LENGTH_MIN, 3),
    ROW(C, 22, ProgressBar, progress_bar, PACKET_LENGTH_MIN, 7),
    ROW(C, 23, IntelCapture, intel_capture, PACKET_LENGTH_MIN, 2),
    ROW(C, 24, IntelPickup, intel_pickup, PACKET_LENGTH_MIN, 1),
    ROW(C, 25, IntelDrop, intel_drop, PACKET_LENGTH_MIN, 13),
    ROW(C, 26, Restock, restock, PACKET_LENGTH_ANY, 0),
    ROW(C, 27, FogColor, fog_color, PACKET_LENGTH_MIN, 4),
    ROW(C, 28, WeaponReload, weapon_reload, PACKET_LENGTH_MIN, 3),
    ROW(C, 30, ChangeWeapon, change_weapon, PACKET_LENGTH_MIN, 2),
    ROW(C, 31, HandshakeInit, handshake_init, PACKET_LENGTH_ANY, 0),
    BARE(C, 33, VersionRequest),
    ROW(C, 60, ExtInfo, ext_info, PACKET_LENGTH_EXT_INFO, 1),
    ROW(C, 64, PlayerProperties, player_properties, PACKET_LENGTH_MIN, 11),
    // client to server
    ROW(S, 0, PositionData, position_data, PACKET_LENGTH_MIN, 12),
    ROW(S, 1, OrientationData, orientation_data, PACKET_LENGTH_MIN, 12),
    ROW(S, 3, InputData, input_data, PACKET_LENGTH_MIN, 2),
    ROW(S, 4, WeaponInput, weapon_input, PACKET_LENGTH_MIN, 2),
    ROW(S, 5, Hit, hit, PACKET_LENGTH_MIN, 2),
    ROW(S, 6, Grenade, grenade, PACKET_LENGTH_MIN, 29),
    ROW(S, 7, SetTool, set_tool, PACKET_LENGTH_MIN, 2),
    ROW(S, 8, SetColor, set_color, PACKET_LENGTH_MIN, 4),
    ROW(S, 9, ExistingPlayer, existing_player, PACKET_LENGTH_TEXT, 11),
    ROW(S, 13, BlockAction, block_action, PACKET_LENGTH_MIN, 14),
    ROW(S, 14, BlockLine, block_line, PACKET_LENGTH_MIN, 25),
    ROW(S, 17, ChatMessage, chat_message, PACKET_LENGTH_TEXT, 2),
    ROW(S, 28, WeaponReload, weapon_reload, PACKET_LENGTH_MIN, 3),
    ROW(S, 29, ChangeTeam, change_team, PACKET_LENGTH_MIN, 2),
    ROW(S, 30, ChangeWeapon, change_weapon, PACKET_LENGTH_MIN, 2),
    ROW(S, 31, MapCached, map_cached, PACKET_LENGTH_MIN, 1),
    ROW(S, 32, HandshakeReturn, handshake_return, PACKET_LENGTH_ANY, 0),
    ROW(S, 34, VersionResponse, version_response, PACKET_LENGTH_TEXT, 4),
    ROW(S, 60, ExtInfo, ext_info, PACKET_LENGTH_EXT_INFO, 1),
};

#undef ROW
#undef BARE

constexpr size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

// Maps direction and id to a position in kLayouts. With 256 slots every uint8_t id has a place,
// and the signed type leaves room for -1 where there is no row.
struct LayoutIndex {
    int16_t row[2][256];
};

constexpr LayoutIndex make_index() {
    LayoutIndex index{};
    // Zero cannot mark an empty slot, because row 0 is a real packet, so all slots are set to -1
    // first.
    for (auto& direction : index.row)
        for (int16_t& row : direction)
            row = -1;
    for (size_t i = 0; i < kLayoutCount; i++)
        index.row[kLayouts[i].direction][kLayouts[i].id] = int16_t(i);
    return index;
}

constexpr LayoutIndex kIndex = make_index();

// Sizes of the state data's parts.
constexpr size_t kStateHead = 31;
// Four bytes of scores, limit and flags, then four 12-byte places for two intels and two bases: 4
// + 48 = 52.
constexpr size_t kCtfData = 52;
// One count byte and 16 slots of 13 bytes, a position and a team: 1 + 208 = 209. All 16 slots must
// be present, even when the count is smaller.
constexpr size_t kTcData = 209;

}  // namespace

const PacketLayout* packet_layout(PacketDirection direction, uint8_t id) {
    // The mask keeps the first index to 0 or 1. To the client, id 30 finds row 29, while id 29
    // finds -1 and gives null.
    int16_t row = kIndex.row[direction & 1][id];
    return row < 0 ? nullptr : &kLayouts[row];
}

const PacketLayout* packet_layouts(size_t* count) {
    *count = kLayoutCount;
    // The rows are contiguous and live as long as the program, so the pointer may be kept and must
    // not be freed.
    return kLayouts;
}

// The layout is dereferenced at once, so a null from packet_layout has to be handled before this
// call. Only the MIN and TEXT rules look at min_length; the others carry their own numbers.
bool packet_length_ok(const PacketLayout* layout, const uint8_t* payload, size_t length) {
    switch (layout->rule) {
    case PACKET_LENGTH_MIN:
    case PACKET_LENGTH_TEXT:
        return length >= layout->min_length;
    case PACKET_LENGTH_ANY:
        return true;
    case PACKET_LENGTH_WORLD_UPDATE:
        // Zero is a multiple of everything and needs its own test. 48 and 50 bytes both pass as
        // two entries, 49 is refused, and 600 fits both layouts.
        return length > 0 && (length % 24 == 0 || length % 25 == 0);
    case PACKET_LENGTH_MAP_START:
        // Lengths 5 to 7 would cut the checksum short; 8 is a complete checksum with an empty
        // name.
        return length == 4 || length >= 8;
    case PACKET_LENGTH_STATE_DATA:
        // Must come before the mode byte at offset 30 is read. In total, capture the flag needs 83
        // bytes and territory control 240.
        if (length < kStateHead)
            return false;
        // The head's last byte is the mode, which decides the rest.
        if (payload[kStateHead - 1] == PACKET_MODE_CTF)
            return length >= kStateHead + kCtfData;
        if (payload[kStateHead - 1] == PACKET_MODE_TC)
            return length >= kStateHead + kTcData;
        // Any other mode has no data after the head, so the head alone is enough.
        return true;
    // The test for one byte guards the read of the count. A count of 3 needs 7 bytes, and the
    // largest, 255, needs 511.
    case PACKET_LENGTH_EXT_INFO:
        // The count leads; two bytes per extension follow.
        return length >= 1 && length >= 1 + 2 * size_t(payload[0]);
    }
    // Reached only when the rule is none of the enumerated values; such a payload is refused.
    return false;
}

// The wire carries the map frame: these are world/coords.h's conversions at the packet border.
void packet_position_to_client(const float wire[3], float client[3]) { coords_position_to_game(wire, client); }
// The inverse of the call above: client (10, 60, 20) goes back to wire (10, 20, 3), as 63 − 60 =
// 3.
void packet_position_to_wire(const float client[3], float wire[3]) { coords_position_to_map(client, wire); }
// No offset of 63 here, because a direction has no origin: wire (0, 0, 1), pointing down, becomes
// client (0, −1, 0).
void packet_direction_to_client(const float wire[3], float client[3]) { coords_direction_to_game(wire, client); }
void packet_direction_to_wire(const float client[3], float wire[3]) { coords_direction_to_map(client, wire); }
// The same mapping as for positions but in whole numbers: wire cell (5, 7, 62) is client cell (5,
// 1, 7).
void packet_block_to_client(const int32_t wire[3], int32_t client[3]) { coords_cell_to_game(wire, client); }
void packet_block_to_wire(const int32_t client[3], int32_t wire[3]) { coords_cell_to_map(client, wire); }

// Reads exactly three bytes: 0x10, 0x20, 0x30 become 0x00102030.
uint32_t packet_color_read(const uint8_t* bgr) { return color_from_bgr(bgr); }

// Writes exactly three bytes. The top byte is lost, so 0xFF102030 comes back from
// packet_color_read as 0x00102030.
void packet_color_write(uint32_t color, uint8_t* bgr) { color_to_bgr(color, bgr); }
