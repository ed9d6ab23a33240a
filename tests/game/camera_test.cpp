// camera_test.cpp — mouse look, the free, orbit and death cameras, the followed player and the view matrix.
#include "game/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/matrix.h"
#include "test_world.h"

namespace {

// Drives the global camera with cursor positions, button presses, held keys and fixed steps of a
// sixtieth of a second, then checks its angles, position, mode and view matrix. Mouse movement
// changes yaw and pitch at once, while camera_update moves the position and can switch the mode.
// camera_view builds the matrix from that state, so it is called after the update. The camera,
// settings, keys and players are globals shared by the tests, which is why the world is reset and
// the mode set before stepping. Sixty steps make one second.
constexpr float kStep = 1.0f / 60.0f;

// The world direction the view matrix looks along (minus its third row).
void view_forward(float out[3]) {
    // cglm matrices are indexed column first, so a row is read by varying the first index and
    // holding the second at 2.
    out[0] = -matrix_view[0][2];
    out[1] = -matrix_view[1][2];
    out[2] = -matrix_view[2][2];
}

// Moves the cursor by (dx, dy); the first call the camera ever sees only records the position.
void move_mouse(double dx, double dy) {
    // Static, so the next move starts where the last one left the cursor, even in another test.
    // The first of the two calls then repeats the position the camera already knows and adds no
    // turn; only the second carries (dx, dy).
    static double x = 400.0, y = 300.0;
    camera_mouse_location(x, y);
    x += dx;
    y += dy;
    camera_mouse_location(x, y);
}

TEST(CameraMouseLook, TurnsBySensitivityAimAndInversion) {
    struct LookCase {
        const char* name;
        float sensitivity;
        bool aiming;
        int inverty;
        double dx, dy;
        float want_yaw, want_pitch;  // change
    };
    // The turn is pixels * sensitivity * 0.0004 radians: 100 px at 5 gives 0.2, and aiming halves
    // it to 0.1. Moving right lowers yaw and moving down raises pitch, so -50 px at 10 gives a yaw
    // change of +0.2.
    const LookCase cases[] = {
        {"100 px at sensitivity 5", 5.0f, false, 0, 100, 0, -0.2f, 0.0f},
        {"the same while aiming", 5.0f, true, 0, 100, 0, -0.1f, 0.0f},
        {"down moves the view down", 5.0f, false, 0, 0, 100, 0.0f, 0.2f},
        {"inverted", 5.0f, false, 1, 0, 100, 0.0f, -0.2f},
        {"double sensitivity", 10.0f, false, 0, -50, 0, 0.2f, 0.0f},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        Player& p = test_world::spawn(local_player_id, 256, 30, 256);
        // Aiming is set up as the gun in hand with the secondary button down; the other cases
        // leave the button up.
        p.held_tool = TOOL_GUN;
        p.input_buttons = c.aiming ? BUTTON_SECONDARY : 0;
        camera.mode = CAMERA_FIRST_PERSON;
        camera.yaw = 3.0f;
        camera.pitch = 1.57f;
        settings.mouse_sensitivity = c.sensitivity;
        settings.inverty = c.inverty;
        move_mouse(c.dx, c.dy);
        EXPECT_NEAR(camera.yaw - 3.0f, c.want_yaw, 1e-5f);
        EXPECT_NEAR(camera.pitch - 1.57f, c.want_pitch, 1e-5f);
    }
}

TEST(CameraMouseLook, PitchStopsShortOfStraightUpAndDownAndYawWraps) {
    test_world::reset();
    settings.mouse_sensitivity = 5.0f;
    camera.mode = CAMERA_FREE;
    camera.pitch = 1.57f;
    // At 0.002 radians a pixel this asks for a turn of 200 radians, so only the limit can decide
    // the result.
    move_mouse(0, 100000);
    EXPECT_EQ(camera.pitch, 3.14f);
    move_mouse(0, -100000);
    EXPECT_EQ(camera.pitch, 0.005f);

    camera.yaw = 0.1f;
    move_mouse(100, 0);  // -0.2
    // Yaw is kept from going negative by adding a full turn: -0.1 becomes 6.183. The move back
    // reaches 6.383, which loses the turn again and ends at 0.1.
    EXPECT_NEAR(camera.yaw, 0.1f - 0.2f + 6.283f, 1e-5f);
    move_mouse(-100, 0);
    EXPECT_NEAR(camera.yaw, 0.1f, 1e-5f);

    // Behind the exit prompt the cursor is only recorded.
    ingame_state.exit_prompt = true;
    move_mouse(100, 100);
    EXPECT_NEAR(camera.yaw, 0.1f, 1e-5f);
    EXPECT_EQ(camera.pitch, 0.005f);
}

TEST(CameraFree, FlyingIntoAWallStopsOneAxisAndSlidesAlongTheOthers) {
    test_world::reset();
    test_world::fill(260, 261, 20, 40, 230, 300);  // a wall facing west
    camera.mode = CAMERA_FREE;
    camera.position[0] = 256.0f;
    camera.position[1] = 30.0f;
    camera.position[2] = 256.0f;
    camera.yaw = 0.7853982f;  // north-east: x and z both grow
    camera.pitch = 1.5707964f;
    key_state[int(KeyId::move_forward)] = 1;
    for (int i = 0; i < 60; i++)
        camera_update(kStep);
    // The wall's west face is at x = 260, so this bound demands 0.4 of clearance.
    EXPECT_LT(camera.position[0], 259.6f) << "kept out of the wall";
    EXPECT_GT(camera.position[0], 259.0f) << "reached it";
    EXPECT_GT(camera.position[2], 270.0f) << "slid along it";
    EXPECT_NEAR(camera.position[1], 30.0f, 0.01f);
    // The blocked axis loses its motion entirely, while z keeps its own; that is what turns a hit
    // into a slide.
    EXPECT_EQ(camera.fly_step[0], 0.0f);

    // Released keys leave a glide that dies out.
    key_state[int(KeyId::move_forward)] = 0;
    for (int i = 0; i < 60; i++)
        camera_update(kStep);
    EXPECT_LT(std::fabs(camera.fly_step[2]), 0.002f);
}

TEST(CameraOrbit, DistanceFollowsTheRoomBehindThePlayer) {
    struct OrbitCase {
        const char* name;
        int wall_x;    // a wall column west of the player, none when 0
        float player_x;
        // Negative when the camera ends up in front of the player instead of behind.
        float want_distance;
        float tolerance;
    };
    // The camera looks east, so "behind" is west; its box is 0.4 on a side.
    const OrbitCase cases[] = {
        {"open space: five blocks, backing away at 8 per second", 0, 256.5f, 5.0f, 1e-4f},
        {"a wall two blocks behind", 253, 256.5f, 2.2f, 0.051f},
        // The camera's box at the player already touches the wall: it goes to the first
        // free place in front, less 0.1.
        {"a wall right behind: in front, looking back", 255, 255.93f, -0.2f, 0.051f},
    };
    for (const OrbitCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        if (c.wall_x)
            test_world::fill(c.wall_x, c.wall_x + 1, 1, 20, 240, 270);
        test_world::spawn(local_player_id, c.player_x, 10.5f, 256.5f);
        camera.mode = CAMERA_ORBIT;
        camera.followed_player = local_player_id;
        // Starting from zero makes the gradual retreat visible in the first step.
        camera.orbit_distance = 0.0f;
        camera.yaw = 1.5707964f;
        camera.pitch = 1.5707964f;
        camera_update(kStep);
        // One step at 8 blocks per second is 0.133. The case that ends in front has no such
        // retreat to measure.
        if (c.want_distance > 0) {
            EXPECT_NEAR(camera.orbit_distance, 8.0f * kStep, 1e-5f) << "backs away gradually";
        }
        // A further second allows 8 blocks of travel, more than the 5 that the open case needs, so
        // the distance has settled.
        for (int i = 0; i < 60; i++)
            camera_update(kStep);
        EXPECT_NEAR(camera.orbit_distance, c.want_distance, c.tolerance);
        // One formula covers both sides: at distance -0.2 the camera stands at 255.93 + 0.2 =
        // 256.13, east of the player.
        EXPECT_NEAR(camera.position[0], c.player_x - camera.orbit_distance, 1e-3f);
        camera_view(matrix_view);
        float f[3];
        view_forward(f);
        if (c.want_distance > 0) {
            EXPECT_GT(f[0], 0.99f) << "looks east at the player";
        } else {
            EXPECT_GT(camera.position[0], c.player_x) << "in front of the player";
            EXPECT_LT(f[0], -0.99f) << "looking back at it";
        }
    }
}

TEST(CameraOrbit, MovesInAtOnceWhenAWallAppears) {
    test_world::reset();
    test_world::spawn(local_player_id, 256.5f, 10.5f, 256.5f);
    camera.mode = CAMERA_ORBIT;
    camera.yaw = 1.5707964f;
    camera.pitch = 1.5707964f;
    for (int i = 0; i < 60; i++)
        camera_update(kStep);
    ASSERT_NEAR(camera.orbit_distance, 5.0f, 1e-4f);
    test_world::fill(254, 255, 1, 20, 240, 270);
    camera_update(kStep);
    // The new wall's face at x = 255 is 1.5 blocks behind the player. At the retreat's pace one
    // step would only get from 5.0 to 4.87, so this fails if moving in is ever made gradual too.
    EXPECT_LT(camera.orbit_distance, 2.0f);
}

TEST(CameraDeath, FlightBouncesAndHandsOverToTheOrbitBelowHalfATenth) {
    test_world::reset();
    test_world::floor_around_centre();
    test_world::fill(258, 259, 2, 10, 240, 270);  // a wall beside the body
    test_world::spawn(local_player_id, 256.5f, 3.25f, 256.5f);
    camera.mode = CAMERA_DEATH;
    camera.position[0] = 256.5f;
    camera.position[1] = 4.5f;
    camera.position[2] = 256.5f;
    camera.death_velocity[0] = 2.4f;  // towards the wall
    camera.death_velocity[1] = 1.0f;
    camera.death_velocity[2] = 1.5f;
    int steps = 0;
    bool halved = false;
    // The cap of 2000 steps, about 33 s of flight, turns a camera that never settles into a failed
    // mode check instead of a hang.
    while (camera.mode == CAMERA_DEATH && steps < 2000) {
        // Taken before the step so that the first change can be measured against it. Sideways
        // speed has to stay constant until the first bounce, which halves it and keeps its sign;
        // later changes are not compared.
        float vx = camera.death_velocity[0];
        camera_update(kStep);
        if (!halved && camera.death_velocity[0] != vx) {
            halved = true;
            EXPECT_NEAR(camera.death_velocity[0], 0.5f * vx, 1e-6f);
        }
        steps++;
    }
    EXPECT_TRUE(halved);
    ASSERT_EQ(camera.mode, CAMERA_ORBIT);
    const float* v = camera.death_velocity;
    float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_LT(speed, 0.05f);
    EXPECT_GT(camera.position[1], 2.4f) << "stays above the floor";
    // The wall begins at x = 258, so this again asks for 0.4 of clearance.
    EXPECT_LT(camera.position[0], 257.6f) << "stays out of the wall";
}

TEST(CameraFollow, ButtonsStepThroughTeamMatesAndKeepTheIdWithoutOne) {
    test_world::reset();
    // As a spectator the local player may follow either team, which the steps between players 3
    // and 200 below depend on.
    test_world::spawn(local_player_id, 256, 30, 256).team = TEAM_SPECTATOR;
    camera.mode = CAMERA_ORBIT;
    // No player was spawned under this id, so keeping it shows that a failed search leaves the
    // field alone.
    camera.followed_player = 7;
    // No team player at all: a full 512-step search in either direction ends where it began.
    camera_mouse_click(0, 0);
    EXPECT_EQ(camera.followed_player, 7);
    camera_mouse_click(2, 0);
    EXPECT_EQ(camera.followed_player, 7);
    camera_update(kStep);
    EXPECT_EQ(camera.followed_player, 7);

    test_world::spawn(3, 250, 30, 250);
    test_world::spawn(200, 260, 30, 260).team = 1;
    camera.orbit_distance = 3.0f;
    // Button 0 searches downwards and button 2 upwards through the ids: 7 goes down to 3, then
    // past 0 to 200, and up past 255 to 3 again.
    camera_mouse_click(0, 0);
    EXPECT_EQ(camera.followed_player, 3);
    // A change of player restarts the distance, so the camera backs away afresh from the new one.
    EXPECT_EQ(camera.orbit_distance, 0.0f);
    camera_mouse_click(0, 1);  // releases change nothing
    EXPECT_EQ(camera.followed_player, 3);
    camera_mouse_click(0, 0);
    EXPECT_EQ(camera.followed_player, 200) << "wraps below 0";
    camera_mouse_click(2, 0);
    EXPECT_EQ(camera.followed_player, 3) << "wraps past 255";
    camera_mouse_click(1, 0);
    EXPECT_EQ(camera.followed_player, 200) << "the nearest other one";

    // In the free camera a press also starts following; the view rides on that player's eyes.
    camera.mode = CAMERA_FREE;
    camera.following = false;
    camera_mouse_click(2, 0);
    EXPECT_TRUE(camera.following);
    EXPECT_EQ(camera.followed_player, 3);
    camera_update(kStep);
    EXPECT_NEAR(camera.position[1], players[3].eye[1] + 1.1f, 1e-5f);
}

TEST(CameraFollow, ATeamPlayerFollowsOnlyItsOwnTeam) {
    test_world::reset();
    test_world::spawn(local_player_id, 256, 30, 256);
    test_world::spawn(10, 256, 30, 256).team = 1;
    test_world::spawn(20, 256, 30, 256).team = TEAM_SPECTATOR;
    test_world::spawn(30, 256, 30, 256);
    EXPECT_TRUE(camera_can_follow(local_player_id));
    EXPECT_FALSE(camera_can_follow(10));
    EXPECT_FALSE(camera_can_follow(20));
    EXPECT_TRUE(camera_can_follow(30));
    // Player 30 was accepted just above, so the connected flag alone makes the difference.
    players[30].connected = 0;
    EXPECT_FALSE(camera_can_follow(30));
}

TEST(CameraView, FirstPersonLooksAlongTheAnglesAndTheOverviewStraightDown) {
    test_world::reset();
    Player& p = test_world::spawn(local_player_id, 100.0f, 20.0f, 50.0f);
    camera.mode = CAMERA_FIRST_PERSON;
    // Yaw 0 looks along +z and a quarter turn, 1.5707964, along +x; a pitch of the same size is
    // level.
    camera.yaw = 0.0f;  // south
    camera.pitch = 1.5707964f;
    camera_update(kStep);
    EXPECT_NEAR(camera.position[1], p.eye[1] + 1.1f, 1e-5f);
    camera_view(matrix_view);
    float f[3];
    view_forward(f);
    EXPECT_NEAR(f[2], 1.0f, 1e-4f);

    camera.mode = CAMERA_OVERVIEW;
    camera_update(kStep);
    camera_view(matrix_view);
    // With w = 1 the matrix's translation applies as well. The view looks down its own -z, so (0,
    // 0, -79) puts the camera straight above the middle of the map at height 79.
    vec4 ground = {256.0f, 0.0f, 256.0f, 1.0f}, seen;
    glm_mat4_mulv(matrix_view, ground, seen);
    EXPECT_NEAR(seen[0], 0.0f, 1e-4f);
    EXPECT_NEAR(seen[1], 0.0f, 1e-4f);
    EXPECT_NEAR(seen[2], -79.0f, 1e-4f) << "79 blocks ahead of the camera";
}

}  // namespace
