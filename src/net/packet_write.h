// packet_write.h — the game packets' writers: a record into its payload (the bytes after the id).
//
// Each writer fills out[0 .. n) and returns n. A buffer too small for a fixed layout is a caller
// bug (asserted); a text that ends a packet is cut so that it and its NUL fit into cap.
// PACKET_MAX_RECORD_PAYLOAD bytes hold every record's payload but the byte views (map data,
// handshake), which need their own length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet.h"

size_t packet_write_position_data(const PacketPositionData* in, uint8_t* out, size_t cap);
size_t packet_write_orientation_data(const PacketOrientationData* in, uint8_t* out, size_t cap);
// has_ids picks the 25-byte layout. Its length must not be a multiple of 24 (the reader would
// take it for the other layout), so a count that is a multiple of 24 repeats the last entry.
size_t packet_write_world_update(const PacketWorldUpdate* in, uint8_t* out, size_t cap);
size_t packet_write_input_data(const PacketInputData* in, uint8_t* out, size_t cap);
size_t packet_write_weapon_input(const PacketWeaponInput* in, uint8_t* out, size_t cap);
size_t packet_write_set_hp(const PacketSetHP* in, uint8_t* out, size_t cap);
size_t packet_write_hit(const PacketHit* in, uint8_t* out, size_t cap);
size_t packet_write_grenade(const PacketGrenade* in, uint8_t* out, size_t cap);
size_t packet_write_set_tool(const PacketSetTool* in, uint8_t* out, size_t cap);
size_t packet_write_set_color(const PacketSetColor* in, uint8_t* out, size_t cap);
size_t packet_write_existing_player(const PacketExistingPlayer* in, uint8_t* out, size_t cap);
size_t packet_write_move_object(const PacketMoveObject* in, uint8_t* out, size_t cap);
size_t packet_write_create_player(const PacketCreatePlayer* in, uint8_t* out, size_t cap);
size_t packet_write_block_action(const PacketBlockAction* in, uint8_t* out, size_t cap);
size_t packet_write_block_line(const PacketBlockLine* in, uint8_t* out, size_t cap);
// Mode 0 and 1 append their data; another mode writes the 31 bytes alone.
size_t packet_write_state_data(const PacketStateData* in, uint8_t* out, size_t cap);
size_t packet_write_kill_action(const PacketKillAction* in, uint8_t* out, size_t cap);
// The text goes out NUL-terminated.
size_t packet_write_chat_message(const PacketChatMessage* in, uint8_t* out, size_t cap);
// Without has_crc the 4-byte layout; with it size, CRC-32 and the NUL-terminated name.
size_t packet_write_map_start(const PacketMapStart* in, uint8_t* out, size_t cap);
size_t packet_write_map_data(const PacketMapData* in, uint8_t* out, size_t cap);
size_t packet_write_player_left(const PacketPlayerLeft* in, uint8_t* out, size_t cap);
size_t packet_write_territory_capture(const PacketTerritoryCapture* in, uint8_t* out, size_t cap);
size_t packet_write_progress_bar(const PacketProgressBar* in, uint8_t* out, size_t cap);
size_t packet_write_intel_capture(const PacketIntelCapture* in, uint8_t* out, size_t cap);
size_t packet_write_intel_pickup(const PacketIntelPickup* in, uint8_t* out, size_t cap);
size_t packet_write_intel_drop(const PacketIntelDrop* in, uint8_t* out, size_t cap);
size_t packet_write_restock(const PacketRestock* in, uint8_t* out, size_t cap);
size_t packet_write_fog_color(const PacketFogColor* in, uint8_t* out, size_t cap);
size_t packet_write_weapon_reload(const PacketWeaponReload* in, uint8_t* out, size_t cap);
size_t packet_write_change_team(const PacketChangeTeam* in, uint8_t* out, size_t cap);
size_t packet_write_change_weapon(const PacketChangeWeapon* in, uint8_t* out, size_t cap);
size_t packet_write_handshake_init(const PacketHandshakeInit* in, uint8_t* out, size_t cap);
size_t packet_write_map_cached(const PacketMapCached* in, uint8_t* out, size_t cap);
size_t packet_write_handshake_return(const PacketHandshakeReturn* in, uint8_t* out, size_t cap);
// The text ends the packet without a NUL.
size_t packet_write_version_response(const PacketVersionResponse* in, uint8_t* out, size_t cap);
size_t packet_write_ext_info(const PacketExtInfo* in, uint8_t* out, size_t cap);
size_t packet_write_player_properties(const PacketPlayerProperties* in, uint8_t* out, size_t cap);
