// handlers.h — which function handles each packet id the client accepts.
#pragma once

#include "net/network.h"

// Fills the handler table; ids the client does not accept stay empty.
void handlers_install(PacketHandler table[256]);

// Handler of the state packet: the game state, then the map that was streamed before it.
void read_PacketStateData(const uint8_t* payload, size_t length);
void read_PacketFogColor(const uint8_t* payload, size_t length);
// Chat lines with their sender's prefix, the kick reason, and notices as centre messages.
void read_PacketChatMessage(const uint8_t* payload, size_t length);
