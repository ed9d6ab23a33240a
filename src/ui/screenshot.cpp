// screenshot.cpp — frame and map export on their key presses.
#include "ui/screenshot.h"

#include "core/log.h"

// The PNG writer and the map writer are not in the client yet; the presses are only noted.
void screenshot_save() {
    log_debug("screenshot requested");
}

void screenshot_save_map() {
    log_debug("map export requested");
}
