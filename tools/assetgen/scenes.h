// scenes.h — the two full pictures: the splash screen and the tiling menu background.
#pragma once

#include "canvas.h"

// 512 × 384 (the 4 : 3 the loading screen draws it at): a voxel island under the title.
Canvas scenes_splash();
// 512 × 512, seamless when tiled: voxel terrain seen from above.
Canvas scenes_menu_background();
