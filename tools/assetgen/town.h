// town.h — the town map: streets, row houses, a river with bridges, a plaza with a tower.
#pragma once

#include "terrain.h"

void town_build(Terrain& t);
