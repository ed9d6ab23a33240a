// screenshot.h — saving what the player sees: the frame as PNG, the world as VXL.
#pragma once

// The frame into "screenshots/%ld.png" (the press of the screenshot binding).
void screenshot_save();
// The map in memory into "vxl/%ld.vxl" (the press of the save_map binding).
void screenshot_save_map();
