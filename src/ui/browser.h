// browser.h — what the server browser shows of a server entry: the filter, the row and ping
// colours, the cell texts, the status line and the orders of the sortable columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "net/ping.h"

// Text colours, 0x00BBGGRR.
constexpr uint32_t BROWSER_TEXT = 0xE6E6E6;     // (230, 230, 230)
constexpr uint32_t BROWSER_TEXT_DIM = 0x737373; // (115, 115, 115)

// The address field's text is a plain, case-sensitive substring of the name, the address,
// the map or the game mode; an empty field shows every row.
bool browser_row_matches(const ServerEntry& e, const char* filter);
// A server with players and room to spare is drawn bright; a full or empty one is dimmed.
bool browser_row_bright(const ServerEntry& e);
uint32_t browser_row_colour(const ServerEntry& e);
// Green below 110 ms, yellow to 199, red from 200; full brightness 255 for a bright row,
// 127 for a dimmed one.
uint32_t browser_ping_colour(int ping, bool bright);

// "12/32", or "-" for a negative player count.
void browser_players_text(const ServerEntry& e, char* out, size_t size);
// "42ms", or "?" while the ping is unknown.
void browser_ping_text(const ServerEntry& e, char* out, size_t size);
// "No servers" for an empty list, else "<players> players on <servers> servers".
void browser_status_text(int64_t players, int servers, char* out, size_t size);

// The columns a header press sorts by.
enum BrowserColumn : int {
    BROWSER_COLUMN_PLAYERS = 0,  // more players first
    BROWSER_COLUMN_NAME,         // byte order
    BROWSER_COLUMN_MAP,
    BROWSER_COLUMN_MODE,
    BROWSER_COLUMN_PING,  // lower first, unknown pings last
    BROWSER_COLUMN_COUNT,
};
// The comparison of a column for list_sort over ServerEntry elements.
using BrowserCompare = int (*)(const void*, const void*);
BrowserCompare browser_column_compare(BrowserColumn column);
// Sorts the entries by a column (the caller holds the list's lock).
void browser_sort(List* entries, BrowserColumn column);
// Whether the entries are (still) in the column's order.
bool browser_is_sorted(const List* entries, BrowserColumn column);
