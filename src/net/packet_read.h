// packet_read.h — the game packets' readers: a payload (the bytes after the id) into its record.
//
// Every reader checks the payload against its row of the layout table first and returns false,
// touching nothing the caller relies on, for a payload shorter than what it reads, a length its
// rule refuses, or a field value the layout refuses (a tool above 3, a kill type above 6, a
// block action above 3, a properties sub-type other than 0). Bytes past the layout are ignored.
// Texts that end a packet are read within its length, up to a NUL when there is one, and cut to
// the record's capacity; record strings are always NUL-terminated. Fields the packet does not
// carry (world-update entries past the count, the other game mode's data) are left as they were.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet.h"

bool packet_read_position_data(const uint8_t* payload, size_t length, PacketPositionData* out);
bool packet_read_orientation_data(const uint8_t* payload, size_t length, PacketOrientationData* out);
// 24-byte entries when the length is a positive multiple of 24 (at most 256 are read), else
// 25-byte entries with ids when it is a positive multiple of 25 (likewise at most 256).
bool packet_read_world_update(const uint8_t* payload, size_t length, PacketWorldUpdate* out);
bool packet_read_input_data(const uint8_t* payload, size_t length, PacketInputData* out);
bool packet_read_weapon_input(const uint8_t* payload, size_t length, PacketWeaponInput* out);
bool packet_read_set_hp(const uint8_t* payload, size_t length, PacketSetHP* out);
bool packet_read_hit(const uint8_t* payload, size_t length, PacketHit* out);
bool packet_read_grenade(const uint8_t* payload, size_t length, PacketGrenade* out);
bool packet_read_set_tool(const uint8_t* payload, size_t length, PacketSetTool* out);
bool packet_read_set_color(const uint8_t* payload, size_t length, PacketSetColor* out);
bool packet_read_existing_player(const uint8_t* payload, size_t length, PacketExistingPlayer* out);
bool packet_read_move_object(const uint8_t* payload, size_t length, PacketMoveObject* out);
bool packet_read_create_player(const uint8_t* payload, size_t length, PacketCreatePlayer* out);
bool packet_read_block_action(const uint8_t* payload, size_t length, PacketBlockAction* out);
bool packet_read_block_line(const uint8_t* payload, size_t length, PacketBlockLine* out);
// 31 bytes, plus the 52 bytes of capture-the-flag data for mode 0 or the 209 bytes of
// territory data for mode 1; another mode reads the 31 bytes alone.
bool packet_read_state_data(const uint8_t* payload, size_t length, PacketStateData* out);
bool packet_read_kill_action(const uint8_t* payload, size_t length, PacketKillAction* out);
bool packet_read_chat_message(const uint8_t* payload, size_t length, PacketChatMessage* out);
// Exactly 4 bytes: the size alone (has_crc false). Otherwise at least 8: size, CRC-32, name.
bool packet_read_map_start(const uint8_t* payload, size_t length, PacketMapStart* out);
bool packet_read_map_data(const uint8_t* payload, size_t length, PacketMapData* out);
bool packet_read_player_left(const uint8_t* payload, size_t length, PacketPlayerLeft* out);
bool packet_read_territory_capture(const uint8_t* payload, size_t length, PacketTerritoryCapture* out);
// The progress is clamped to 0-1 (a NaN reads as 0).
bool packet_read_progress_bar(const uint8_t* payload, size_t length, PacketProgressBar* out);
bool packet_read_intel_capture(const uint8_t* payload, size_t length, PacketIntelCapture* out);
bool packet_read_intel_pickup(const uint8_t* payload, size_t length, PacketIntelPickup* out);
bool packet_read_intel_drop(const uint8_t* payload, size_t length, PacketIntelDrop* out);
bool packet_read_restock(const uint8_t* payload, size_t length, PacketRestock* out);
bool packet_read_fog_color(const uint8_t* payload, size_t length, PacketFogColor* out);
bool packet_read_weapon_reload(const uint8_t* payload, size_t length, PacketWeaponReload* out);
bool packet_read_change_team(const uint8_t* payload, size_t length, PacketChangeTeam* out);
bool packet_read_change_weapon(const uint8_t* payload, size_t length, PacketChangeWeapon* out);
bool packet_read_handshake_init(const uint8_t* payload, size_t length, PacketHandshakeInit* out);
bool packet_read_map_cached(const uint8_t* payload, size_t length, PacketMapCached* out);
bool packet_read_handshake_return(const uint8_t* payload, size_t length, PacketHandshakeReturn* out);
bool packet_read_version_response(const uint8_t* payload, size_t length, PacketVersionResponse* out);
// Needs 1 + 2 × count bytes.
bool packet_read_ext_info(const uint8_t* payload, size_t length, PacketExtInfo* out);
// At least 11 bytes with sub-type 0 in byte 0.
bool packet_read_player_properties(const uint8_t* payload, size_t length, PacketPlayerProperties* out);
