// net_limits.h — the bounds of the client's work on what the network brings, in one place.
#pragma once

#include <cstddef>

// The largest packet the client accepts, and what ENet may hold for one peer. Map data packets
// are the largest packets servers send (a few KiB); ENet's own defaults are 32 MiB.
constexpr size_t NET_PACKET_MAX_BYTES = 4 * 1024 * 1024;
constexpr size_t NET_ENET_WAITING_MAX_BYTES = 8 * 1024 * 1024;

// The time one frame's update spends on handling received packets; the rest waits, in order,
// for the next frame. A flood of edits then slows what the screen shows, never the drawing.
constexpr float NET_HANDLE_BUDGET_SECONDS = 0.008f;
// Received packets the client keeps waiting for their frame beyond what ENet holds: past
// either bound it takes no more from ENet, which then stops acknowledging, so a sender that
// outruns the client is slowed by its own connection instead of filling the client's memory.
constexpr size_t NET_QUEUE_MAX_PACKETS = 32768;
constexpr size_t NET_QUEUE_MAX_BYTES = 8 * 1024 * 1024;
