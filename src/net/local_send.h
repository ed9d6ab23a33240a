// local_send.h — the one place the local player's packets leave: the frame's queued actions, then its state changes.
#pragma once

#include <cstddef>

// Once per frame after the simulation: turns intent's queued actions into packets in the order
// they were queued (a shot's weapon input and orientation go before its hit), empties the
// queue, then sends the local player's changed keys, buttons, tool, position and orientation
// under their rate rules while joined, alive and in a team. Coordinates and colours become
// the wire's here. now: seconds of the frame clock.
void network_send_local(float now);

// Where the packets go: network_send unless a test listens instead (none restores it).
using LocalSendSink = void (*)(int id, const void* payload, size_t length);
void local_send_set_sink(LocalSendSink sink);

// Forgets what was last sent, so that a new connection hears the whole state again.
void local_send_reset();
