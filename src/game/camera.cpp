// camera.cpp — the camera record and its view direction.
#include "game/camera.h"

#include <cmath>

Camera camera = {{256.0f, 60.0f, 256.0f}, 0.0f, 1.57f, CAMERA_OVERVIEW, false, 0, 0.0f, {}, {}, {}};

void camera_reset() {
    camera.mode = CAMERA_OVERVIEW;
    camera.following = false;
}

void camera_forward(float out[3]) {
    out[0] = std::sin(camera.pitch) * std::sin(camera.yaw);
    out[1] = std::cos(camera.pitch);
    out[2] = std::sin(camera.pitch) * std::cos(camera.yaw);
}
