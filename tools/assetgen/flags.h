// flags.h — the country flag atlas of the server browser.
#pragma once

#include "canvas.h"

// The atlas: 256 × 256, one 18 × 12 cell per country code of the browser's table (ui/flags.h)
// (cell i at column i mod 14, row i div 14), and the unknown-country flag at (0, 240).
constexpr int kFlagCellWidth = 18;
constexpr int kFlagCellHeight = 12;
constexpr int kFlagsPerRow = 14;
constexpr int kFlagAtlasSize = 256;
constexpr int kFlagUnknownY = 240;

Canvas flags_atlas();
