// maps.h — the map generators, for the run-time directory and for the preview pictures.
#pragma once

#include <string>

#include "terrain.h"

void maps_build_island(Terrain& t);
// Pictures of both maps for the seed: a view from above and a close look at one quarter.
bool maps_preview(const std::string& dir, unsigned seed);
