// camera.h — where the world is seen from: the camera record and its modes.
#pragma once

enum CameraMode : int {
    CAMERA_OVERVIEW = 0,
    CAMERA_FIRST_PERSON = 1,
    CAMERA_FREE = 2,
    CAMERA_ORBIT = 3,
    CAMERA_DEATH = 4,
};

struct Camera {
    float position[3];  // client frame
    float yaw;          // radians, 0..2 pi
    float pitch;        // radians from straight up, 0.005..3.14; 1.57 is horizontal
    int mode;
    bool following;
    int followed_player;
    float orbit_distance;
    float fly_step[3];
    float death_velocity[3];
    float listener_velocity[3];
};

extern Camera camera;

// Back to the overview shown before the local player exists.
void camera_reset();
// Forward vector (sin pitch sin yaw, cos pitch, sin pitch cos yaw).
void camera_forward(float out[3]);
