// color.h — the one colour order the program keeps in memory, and the swaps formats demand.
#pragma once

#include <cstdint>

// In memory every colour is 0x00BBGGRR: red in the low byte, so its bytes in memory are the
// R, G, B order GL's byte colour arrays and RGBA images read. Formats that store blue first
// (VXL cells, the wire's colour fields) swap at their border through these functions.

constexpr uint32_t color_rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint8_t color_red(uint32_t c) { return uint8_t(c); }
constexpr uint8_t color_green(uint32_t c) { return uint8_t(c >> 8); }
constexpr uint8_t color_blue(uint32_t c) { return uint8_t(c >> 16); }

// Red and blue change places, the other bytes stay: 0xAABBGGRR ↔ 0xAARRGGBB.
constexpr uint32_t color_swap_red_blue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// Three bytes blue, green, red (the wire's order) ↔ the memory order.
constexpr uint32_t color_from_bgr(const uint8_t bgr[3]) { return color_rgb(bgr[2], bgr[1], bgr[0]); }
constexpr void color_to_bgr(uint32_t c, uint8_t bgr[3]) {
    bgr[0] = color_blue(c);
    bgr[1] = color_green(c);
    bgr[2] = color_red(c);
}
