// net_limits.h — the bounds of the client's work on what the network brings, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest packet the client accepts, and what ENet may hold for one peer beyond the queue
// below (past it ENet takes no more in and stops acknowledging). Map data packets are the
// largest packets servers send (a few KiB); ENet's own defaults are 32 MiB. The two waiting
// bounds together are what a flood can put between the server's state and the screen: some
// 150,000 edits, a second or two of handling.
constexpr size_t NET_PACKET_MAX_BYTES = 4 * 1024 * 1024;
constexpr size_t NET_ENET_WAITING_MAX_BYTES = 2 * 1024 * 1024;

// The time one frame's update spends on taking in datagrams (reading and decoding them into
// packets), and then on handling the received packets; the rest waits, in order, for the next
// frame. A flood of edits then slows what the screen shows, never the drawing.
constexpr float NET_RECEIVE_BUDGET_SECONDS = 0.003f;
constexpr float NET_HANDLE_BUDGET_SECONDS = 0.005f;
// Received packets the client keeps waiting for their frame beyond what ENet holds: past
// either bound it takes no more from ENet, which then stops acknowledging, so a sender that
// outruns the client is slowed by its own connection instead of filling the client's memory.
constexpr size_t NET_QUEUE_MAX_PACKETS = 16384;
constexpr size_t NET_QUEUE_MAX_BYTES = 4 * 1024 * 1024;

// Each web request names the most body bytes it takes; a larger answer fails, so a hostile
// server cannot make the client grow without end.
constexpr size_t WEB_CAP_LIST = size_t(1) << 20;
constexpr size_t WEB_CAP_VERSION = 1024;
constexpr size_t WEB_CAP_NEWS = size_t(8) << 20;

// A hostile list cannot grow the browser's array past SERVERLIST_MAX fetched servers, nor a
// flood of LAN answers past SERVERLIST_LAN_MAX more.
constexpr int SERVERLIST_MAX = 4096;
constexpr int SERVERLIST_LAN_MAX = 256;

// The deepest nesting of arrays and objects a fetched JSON document may have. The client's
// documents nest two deep (an array of objects of plain values); a deeper one is refused before
// it is parsed, so megabytes of brackets cost a scan, not a tree of millions of values.
constexpr int NET_JSON_DEPTH_MAX = 16;

// More news tiles than a screen can show are dropped; a larger image gives a tile without one.
constexpr int NEWS_TILES_MAX = 64;
constexpr uint32_t NEWS_IMAGE_SIDE_MAX = 2048;
// The decoded pixels of all news images together: two images of the largest side (32 MiB of
// RGBA). An image that would pass it is not decoded and its tile shows none; 64 images of the
// largest side would otherwise take a gigabyte.
constexpr uint64_t NEWS_PIXELS_MAX = 2 * uint64_t(NEWS_IMAGE_SIDE_MAX) * NEWS_IMAGE_SIDE_MAX;
