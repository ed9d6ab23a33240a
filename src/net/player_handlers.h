// player_handlers.h — the server's packets about players: movement, input, tools, joining,
// leaving, kills, and the local player's health, ammunition and grenades.
#pragma once

#include <cstddef>
#include <cstdint>

void read_PacketPositionData(const uint8_t* payload, size_t length);
void read_PacketOrientationData(const uint8_t* payload, size_t length);
// Both layouts; a position replaces the player's only when more than 0.1 away.
void read_PacketWorldUpdate(const uint8_t* payload, size_t length);
void read_PacketInputData(const uint8_t* payload, size_t length);
void read_PacketWeaponInput(const uint8_t* payload, size_t length);
void read_PacketSetTool(const uint8_t* payload, size_t length);
void read_PacketSetColor(const uint8_t* payload, size_t length);
void read_PacketExistingPlayer(const uint8_t* payload, size_t length);
void read_PacketShortPlayerData(const uint8_t* payload, size_t length);
// Places the player; for the local player also the camera, the inventory and the join.
void read_PacketCreatePlayer(const uint8_t* payload, size_t length);
void read_PacketPlayerLeft(const uint8_t* payload, size_t length);
void read_PacketChangeWeapon(const uint8_t* payload, size_t length);
// The victim dies, the killer scores, the kill feed gets its line.
void read_PacketKillAction(const uint8_t* payload, size_t length);

void read_PacketSetHP(const uint8_t* payload, size_t length);
void read_PacketRestock(const uint8_t* payload, size_t length);
void read_PacketWeaponReload(const uint8_t* payload, size_t length);
void read_PacketGrenade(const uint8_t* payload, size_t length);

