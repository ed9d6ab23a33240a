// camera.h — where the world is seen from: the camera record and its modes.
#pragma once

#include <cglm/types.h>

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

// One variable step of the current mode (in first-person mode the local player's controls
// run first). step in seconds.
void camera_update(float step);
// The view matrix: a look-at with up (0, 1, 0), or the overview's straight-down view.
void camera_view(mat4 out);
// Mouse look: turns by the cursor's movement since the previous call (the first call only
// records the position). The in-game screen's on_mouse_location entry.
void camera_mouse_location(double x, double y);
// Turns the view within the limits: pitch held in 0.005..3.14, yaw wrapped once into
// 0..6.283. Mouse look and the guns' recoil go through it.
void camera_turn(float yaw_delta, float pitch_delta);
// Spectator buttons in the free and orbit modes (button 0 left, 1 middle, 2 right; action
// 0 press, 1 release): left and right step the followed player back and forth, middle picks
// the nearest one.
void camera_mouse_click(int button, int action);
// Whether the camera may follow this player: connected and of the local player's team, or,
// for a spectator, any connected player of a team.
bool camera_can_follow(int id);
