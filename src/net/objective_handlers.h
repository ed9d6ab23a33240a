// objective_handlers.h — capture the flag and territory control: intel, bases, territories,
// captures and the capture bar. Each packet acts only in its game mode.
#pragma once

#include <cstddef>
#include <cstdint>

// An intel or base in capture the flag, a territory in territory control.
void read_PacketMoveObject(const uint8_t* payload, size_t length);
void read_PacketIntelPickup(const uint8_t* payload, size_t length);
void read_PacketIntelDrop(const uint8_t* payload, size_t length);
void read_PacketIntelCapture(const uint8_t* payload, size_t length);
void read_PacketTerritoryCapture(const uint8_t* payload, size_t length);
void read_PacketProgressBar(const uint8_t* payload, size_t length);
