// physics_test.cpp — walking scenarios on small hand-built maps, dead bodies, the local controls.
#include "game/intent.h"
#include "game/physics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_world.h"

namespace {

// Drives the player physics and the local player's controls in fixed steps of 1/60 s and compares
// the resulting position, velocity, eye and flags with worked-out values. A test resets the shared
// world, fills cells, spawns a player, writes state straight into it and then advances one of two
// clocks: TickRun for physics, ControlRun for controls. The map, player table, camera and held
// intent are globals, so the reset has to come before the building and spawning or it would wipe
// them. Walking scenarios are table rows; speeds, landings, bounces and crouching have tests of
// their own, and the map queries are called directly without any ticks.
constexpr float kTick = 1.0f / 60.0f;
// NaN compares unequal even to itself, so a field holding it must be tested with std::isnan and
// not with ==.
constexpr float kUnchecked = NAN;

// A platform one block high (client y 2, on the floor) from x = 260 eastwards.
void floor_and_low_wall() {
    test_world::floor_around_centre();
    // The platform's top face is at y = 3, so a body standing on it rests at 3 + 1.25 = 4.25, the
    // height the step-up case expects.
    test_world::fill(260, 288, 2, 3, 224, 288);
}

// The strip begins at x = 0, so a body on it can be pushed against the map's edge while it still
// has ground below.
void floor_at_west_edge() {
    test_world::fill(0, 8, 1, 2, 250, 262);
}

// Builds nothing, because the reset map already has its solid bottom layer; it exists so that a
// table row has a function to call.
void water_only() {}

struct TickRun {
    float now = 10.0f;
    void ticks(int n) {
        for (int i = 0; i < n; i++) {
            // The clock moves before the tick, so after ticks() returns, now is exactly the time
            // the last tick saw. The step-up test relies on this when it compares last_climb_time
            // with run.now for equality.
            now += kTick;
            physics_tick_players_at(now);
        }
    }
};

struct WalkCase {
    const char* name;
    void (*build)();
    float start[3];
    float look[3];  // client view direction
    float velocity[3];
    uint8_t keys;
    int ticks;
    float want_pos[3];  // unchecked components are NaN
    // Applies to the position only; velocities are held to a fixed 1e-4.
    float tolerance;
    float want_velocity[3];
    int want_airborne, want_wade;
    float past_x;  // the body ends east of this (NaN: unchecked)
};

// The floor's top face is at y = 2; a standing body rests 1.25 above it (its box reaches
// 2.25 below the position), a crouched one 0.35 above it; in the water layer at y = 1.25.
// At x = 0.3 every corner test reaches past the map's edge, which is solid: the body is held.
const WalkCase kWalks[] = {
    {"comes to rest on flat ground", test_world::floor_around_centre, {256.5f, 3.6f, 256.5f}, {1, 0, 0},
     {0.3f, 0, 0.2f}, 0, 600, {kUnchecked, 3.25f, kUnchecked}, 0.01f, {0, 0, 0}, 0, 0, kUnchecked},
    {"steps up onto one block", floor_and_low_wall, {257.5f, 3.3f, 256.5f}, {1, 0, 0}, {0, 0, 0},
     INPUT_FORWARD, 120, {kUnchecked, 4.25f, 256.5f}, 0.02f, {kUnchecked, 0, 0}, 0, 0, 261.0f},
    {"no step-up while sprinting", floor_and_low_wall, {257.5f, 3.3f, 256.5f}, {1, 0, 0}, {0, 0, 0},
     INPUT_FORWARD | INPUT_SPRINT, 120, {259.45f, 3.25f, 256.5f}, 0.1f, {0, 0, 0}, 0, 0, kUnchecked},
    {"no step-up while crouching", floor_and_low_wall, {257.5f, 2.4f, 256.5f}, {1, 0, 0}, {0, 0, 0},
     INPUT_FORWARD | INPUT_CROUCH, 240, {259.45f, 2.35f, 256.5f}, 0.1f, {0, 0, 0}, 0, 0, kUnchecked},
    {"no step-up looking steeply down", floor_and_low_wall, {257.5f, 3.3f, 256.5f}, {0.8f, -0.6f, 0},
     {0, 0, 0}, INPUT_FORWARD, 120, {259.45f, 3.25f, 256.5f}, 0.1f, {0, 0, 0}, 0, 0, kUnchecked},
    {"the west edge holds at x = 0.3", floor_at_west_edge, {0.3f, 3.3f, 256.5f}, {-1, 0, 0}, {0, 0, 0},
     INPUT_FORWARD, 60, {0.3f, 3.3f, 256.5f}, 1e-5f, {0, kUnchecked, 0}, 0, 0, kUnchecked},
    {"lands in the water layer and wades", water_only, {256.5f, 3.0f, 256.5f}, {1, 0, 0}, {0, 0, 0}, 0, 300,
     {256.5f, 1.25f, 256.5f}, 0.01f, {0, 0, 0}, 0, 1, kUnchecked},
};

// Compares one component, or passes silently when the wanted value is NaN; without the early
// return a NaN would fail EXPECT_NEAR whatever the result was.
void expect_near_or_skip(float want, float got, float tolerance, const char* what, int axis) {
    if (std::isnan(want))
        return;
    EXPECT_NEAR(got, want, tolerance) << what << " axis " << axis;
}

TEST(PhysicsWalk, ScenariosEndWhereExpected) {
    for (const WalkCase& c : kWalks) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        c.build();
        Player& p = test_world::spawn(0, c.start[0], c.start[1], c.start[2]);
        for (int i = 0; i < 3; i++) {
            // Both the view and its smoothed copy are overwritten, because spawn() can only set a
            // level direction and one case looks down with y = -0.6.
            p.orientation[i] = p.orientation_smooth[i] = c.look[i];
            p.velocity[i] = c.velocity[i];
        }
        p.input_keys = c.keys;
        TickRun run;
        run.ticks(c.ticks);
        for (int i = 0; i < 3; i++) {
            expect_near_or_skip(c.want_pos[i], p.pos[i], c.tolerance, "position", i);
            expect_near_or_skip(c.want_velocity[i], p.velocity[i], 1e-4f, "velocity", i);
        }
        EXPECT_EQ(p.airborne, c.want_airborne);
        EXPECT_EQ(p.wade, c.want_wade);
        // The comparison with NaN would be false and fail the case, so rows without a limit have
        // to skip it.
        if (!std::isnan(c.past_x)) {
            EXPECT_GT(p.pos[0], c.past_x) << "walked past the wall";
        }
        if (!(c.keys & INPUT_CROUCH)) {
            EXPECT_EQ(p.eye[1], p.pos[1]) << "the eye is back at the body after any dip";
        }
    }
}

TEST(PhysicsWalk, HorizontalSpeedDecaysByTheGroundOrWaterDrag) {
    struct DragCase {
        const char* name;
        void (*build)();
        float drag;
        uint8_t wade;
    };
    const DragCase cases[] = {
        {"dry ground", test_world::floor_around_centre, 1.0666667f, 0},
        {"water layer", water_only, 1.1f, 1},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        c.build();
        Player& p = test_world::spawn(0, 256.5f, 3.3f, 256.5f);
        TickRun run;
        // The push must wait until the body is down: in the air a different divisor applies, as
        // the landing test shows with 1.0166667.
        run.ticks(120);
        ASSERT_EQ(p.airborne, 0);
        ASSERT_EQ(p.wade, c.wade);
        p.velocity[0] = 0.1f;
        p.velocity[2] = -0.05f;
        float x = p.pos[0];
        for (int i = 0; i < 3; i++) {
            float vx = p.velocity[0], vz = p.velocity[2];
            run.ticks(1);
            EXPECT_FLOAT_EQ(p.velocity[0], vx / c.drag);
            EXPECT_FLOAT_EQ(p.velocity[2], vz / c.drag);
            // The move uses the speed after drag, at 32 blocks per second for each unit of
            // velocity: 0.09375 * 32 / 60 = 0.05 blocks in the first dry tick.
            EXPECT_NEAR(p.pos[0], x + p.velocity[0] * 32.0f / 60.0f, 1e-4f);
            // Restarting from the actual position keeps rounding errors from adding up over the
            // ticks.
            x = p.pos[0];
        }
    }
}

TEST(PhysicsWalk, DiagonalKeysMoveAsFastAsOneKey) {
    float speed[2];
    const uint8_t keys[2] = {INPUT_FORWARD, INPUT_FORWARD | INPUT_LEFT};
    for (int k = 0; k < 2; k++) {
        test_world::reset();
        test_world::floor_around_centre();
        // 0.6 and 0.8 give a vector of length 1, so the view needs no normalising.
        const float d = 0.6f, e = 0.8f;  // a view that is not along an axis
        Player& p = test_world::spawn(0, 256.5f, 3.25f, 256.5f, d, e);
        p.input_keys = keys[k];
        TickRun run;
        run.ticks(40);
        speed[k] = std::hypot(p.velocity[0], p.velocity[2]);
        // Guards the comparison below, which two motionless players would also pass.
        EXPECT_GT(speed[k], 0.1f);
    }
    EXPECT_NEAR(speed[0], speed[1], 1e-5f);
}

TEST(PhysicsWalk, StepUpHalvesSpeedAndDipsTheEyeForAQuarterSecond) {
    test_world::reset();
    floor_and_low_wall();
    Player& p = test_world::spawn(0, 257.5f, 3.3f, 256.5f);
    p.input_keys = INPUT_FORWARD;
    TickRun run;
    // Settles the body from 3.3 to its resting height before the approach is measured.
    run.ticks(10);
    int guard = 0;
    float vx_before = 0, x_before = 0, y_before = 0;
    // spawn() sets last_climb_time to -100, so it stays negative until a climb stamps it with the
    // tick's time. The guard ends the loop after 200 ticks if no climb happens, and the assertion
    // after it then reports the failure.
    while (p.last_climb_time < 0 && guard++ < 200) {
        // Overwritten before each tick, so when the loop ends these hold the state just before the
        // tick that climbed.
        vx_before = p.velocity[0];
        x_before = p.pos[0];
        y_before = p.pos[1];
        run.ticks(1);
    }
    ASSERT_EQ(p.last_climb_time, run.now) << "never stepped up";
    // One tick of walking adds the acceleration first and divides by the ground drag second. At a
    // steady 0.25 this gives 0.2666667 / 1.0666667 = 0.25 again, and the climb then leaves 0.125.
    float accelerated = (vx_before + 0.016666668f) / 1.0666667f;
    EXPECT_NEAR(p.velocity[0], accelerated * 0.5f, 1e-6f);
    // The tick's move is made with the full speed; the halving only affects later ticks.
    EXPECT_NEAR(p.pos[0], x_before + accelerated * 32.0f / 60.0f, 1e-4f) << "the move into the wall is kept";
    EXPECT_NEAR(p.pos[1], y_before + 1.0f, 1e-4f);
    EXPECT_NEAR(p.eye[1], p.pos[1] - 1.0f, 1e-4f) << "the eye starts a block low";
    EXPECT_NEAR(player_view_height, p.eye[1], 1e-4f);

    run.ticks(6);  // 0.1 s later
    // The dip shrinks linearly at 4 blocks per second: 1 block at the climb, 0.15 * 4 = 0.6 after
    // 0.1 s, and nothing from 0.25 s on.
    EXPECT_NEAR(p.pos[1] - p.eye[1], (0.25f - 0.1f) * 4.0f, 1e-3f);
    // Together with the six ticks before, this makes 16 ticks or 0.267 s, one tick more than the
    // 15 that fill 0.25 s.
    run.ticks(10);  // past 0.25 s
    EXPECT_EQ(p.eye[1], p.pos[1]);
}

TEST(PhysicsWalk, HardLandingsHalveHorizontalSpeed) {
    struct LandCase {
        float fall;  // client vertical speed just before touching down
        bool halved;
    };
    // The fall speed after this tick's gravity decides: above 0.24 halves.
    const LandCase cases[] = {{-0.2f, false}, {-0.3f, true}, {-0.7f, true}};
    for (const LandCase& c : cases) {
        SCOPED_TRACE(c.fall);
        test_world::reset();
        test_world::floor_around_centre();
        // Starts 0.05 above the resting height of 3.25. Even the slowest fall covers about 0.2 *
        // 32 / 60 = 0.107 in a tick, so each case lands within the single tick it runs.
        Player& p = test_world::spawn(0, 256.5f, 3.3f, 256.5f);
        // Set by hand because no earlier tick has put the body in the air.
        p.airborne = 1;
        p.velocity[0] = 0.1f;
        p.velocity[1] = c.fall;
        TickRun run;
        run.ticks(1);
        EXPECT_EQ(p.airborne, 0);
        EXPECT_EQ(p.velocity[1], 0.0f);
        // The landing tick still uses the air's drag: 0.1 / 1.0166667 = 0.0984, or 0.0492 when the
        // landing halves it.
        float dragged = 0.1f / 1.0166667f;
        EXPECT_FLOAT_EQ(p.velocity[0], c.halved ? dragged * 0.5f : dragged);
    }
}

TEST(PhysicsDeadBody, BouncesWithAThirdOfItsSpeedAndComesToRest) {
    test_world::reset();
    test_world::floor_around_centre();
    Player& p = test_world::spawn(0, 256.5f, 5.0f, 256.5f);
    p.alive = 0;
    p.velocity[0] = 0.05f;
    TickRun run;
    bool bounced = false;
    // Stops at the first bounce, so the checks inside see one hit with the state from just before
    // it.
    for (int i = 0; i < 200 && !bounced; i++) {
        float vx = p.velocity[0], vy = p.velocity[1], y = p.pos[1];
        run.ticks(1);
        if (p.velocity[1] > 0) {
            bounced = true;
            // Gravity takes 1/60 off the vertical speed before the hit reverses and scales it: a
            // fall at -0.3 becomes -0.3167 and rebounds at 0.114.
            EXPECT_NEAR(p.velocity[1], -0.36f * (vy - 1.0f / 60.0f), 1e-6f);
            EXPECT_NEAR(p.velocity[0], 0.36f * vx, 1e-6f);
            EXPECT_EQ(p.pos[1], y) << "the body stays where it was on a hit";
        }
    }
    ASSERT_TRUE(bounced);
    run.ticks(600);
    // The bound is not zero because gravity keeps adding 1/60, about 0.0167, in a tick, even to a
    // body lying still.
    EXPECT_LT(std::fabs(p.velocity[1]), 0.02f);
    EXPECT_LT(std::fabs(p.velocity[0]), 1e-6f);
    // A range and not one height, since a hit leaves the body where it was and the resting place
    // depends on the last bounces.
    EXPECT_GT(p.pos[1], 2.075f);
    EXPECT_LT(p.pos[1], 2.6f);
    float y = p.pos[1];
    run.ticks(60);
    EXPECT_NEAR(p.pos[1], y, 0.02f);
}

// The two queries use different frames and edge rules. clip_point takes server coordinates, with z
// growing downwards, and treats the outside to the west, east and south as solid. box_hits_map
// takes client coordinates, with y up, and treats the outside beyond the west edge as empty.
TEST(PhysicsQueries, ClipPointAndBoxHitsMapAtTheEdges) {
    test_world::reset();
    test_world::fill(10, 11, 5, 6, 20, 21);  // client cell (10, 5, 20) = server (10, 20, 58)
    struct PointCase {
        float x, y, z;
        bool want;
    };
    // The filled cell has client height 5, so its server z is 63 - 5 = 58: z = 58.9 falls inside
    // it, while 57.9 falls in the empty cell above.
    const PointCase points[] = {
        {-0.01f, 5, 30, true},      // west of the map
        {512.0f, 5, 30, true},      // east of it
        {5, 512.0f, 30, true},      // south of it
        {5, 5, -0.5f, false},       // above the map
        {5, 5, 63.5f, false},       // the water layer counts as the air above it
        {5, 5, 64.0f, true},        // below the map
        {10.5f, 20.5f, 58.9f, true},
        {10.5f, 20.5f, 57.9f, false},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(clip_point(c.x, c.y, c.z), c.want) << c.x << ", " << c.y << ", " << c.z;

    struct BoxCase {
        float min[3], max[3];
        bool want;
    };
    // Box bounds are inclusive: a minimum x of 11.0 still touches the cell that spans 10 to 11,
    // and 11.01 does not. Unlike clip_point, this query does count the bottom layer as solid.
    const BoxCase boxes[] = {
        {{11.0f, 5.2f, 20.2f}, {11.5f, 5.8f, 20.8f}, true},     // touching the east face counts
        {{11.01f, 5.2f, 20.2f}, {11.5f, 5.8f, 20.8f}, false},
        {{9.2f, 6.0f, 20.2f}, {9.8f, 7.0f, 20.8f}, false},      // beside and above: no overlap
        {{10.2f, 3.0f, 19.0f}, {10.8f, 5.0f, 20.0f}, true},     // the corner edge
        {{-3.0f, 5.2f, 20.2f}, {-1.0f, 5.8f, 20.8f}, false},    // outside the map is not solid here
        {{100.0f, -0.5f, 100.0f}, {100.5f, 0.5f, 100.5f}, true},  // the bottom layer
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(box_hits_map(c.min, c.max), c.want) << c.min[0] << ", " << c.min[1] << ", " << c.min[2];
}

// The local player's controls read the key state table and the mouse.
struct ControlRun {
    // Separate from TickRun's clock, which starts at 10; advancing one does not move the other.
    float now = 20.0f;
    void step() {
        now += kTick;
        // No physics tick runs here, so a change of position after step() comes from the controls
        // alone.
        local_player_control_at(kTick, now);
    }
};

TEST(LocalControl, ReleasingCrouchStandsUpOnlyWithRoom) {
    struct StandCase {
        const char* name;
        bool ceiling;  // a roof at client y 4, two free cells over the floor
        float y;
        bool airborne;
        bool want_crouched;
        // Standing rests 1.25 above the floor and crouching 0.35, so standing up on the ground
        // lifts the body by 0.9. In mid-air the crouch ends without any lift.
        float want_rise;
    };
    const StandCase cases[] = {
        {"under a low ceiling", true, 2.36f, false, true, 0.0f},
        {"on open ground", false, 2.36f, false, false, 0.9f},
        {"in mid-air with room below", false, 10.0f, true, false, 0.0f},
    };
    for (const StandCase& c : cases) {
        SCOPED_TRACE(c.name);
        test_world::reset();
        test_world::floor_around_centre();
        if (c.ceiling)
            test_world::fill(224, 288, 4, 5, 224, 288);
        Player& p = test_world::spawn(local_player_id, 256.5f, c.y, 256.5f);
        // Crouch is set on the player while the reset intent holds no keys, so the first control
        // step sees the key as just released.
        p.input_keys = INPUT_CROUCH;
        // Only the grounded cases settle first; ticks would make the mid-air body fall away from
        // its starting height.
        if (!c.airborne) {
            TickRun run;
            run.ticks(30);
            ASSERT_EQ(p.airborne, 0);
        }
        p.airborne = c.airborne;
        float y = p.pos[1];
        ControlRun control;
        control.step();
        EXPECT_EQ((p.input_keys & INPUT_CROUCH) != 0, c.want_crouched);
        EXPECT_NEAR(p.pos[1], y + c.want_rise, 1e-5f);
        EXPECT_NEAR(p.eye[1], p.pos[1], 1e-5f);
    }
}

TEST(LocalControl, CeilingRemovedLetsTheCrouchedPlayerStand) {
    test_world::reset();
    test_world::floor_around_centre();
    test_world::fill(255, 258, 4, 5, 255, 258);
    Player& p = test_world::spawn(local_player_id, 256.5f, 2.36f, 256.5f);
    p.input_keys = INPUT_CROUCH;
    TickRun run;
    run.ticks(30);
    ControlRun control;
    control.step();
    ASSERT_TRUE(p.input_keys & INPUT_CROUCH);
    float y = p.pos[1];
    // Map calls take (x, z, 63 - y). Just the cell straight overhead goes; the rest of the 3 by 3
    // roof stays, and a body centred in its cell still finds room to stand.
    vxl_remove(&map, 256, 256, 63 - 4);
    control.step();
    EXPECT_FALSE(p.input_keys & INPUT_CROUCH);
    EXPECT_NEAR(p.pos[1], y + 0.9f, 1e-5f);
    run.ticks(30);
    EXPECT_NEAR(p.pos[1], 3.25f, 0.01f) << "standing height on the floor";
}

TEST(LocalControl, KeysBecomeInputBitsAndSprintLowersTheTool) {
    test_world::reset();
    test_world::floor_around_centre();
    Player& p = test_world::spawn(local_player_id, 256.5f, 3.25f, 256.5f);
    intent.held.keys = INPUT_FORWARD | INPUT_LEFT | INPUT_SPRINT | INPUT_JUMP | INPUT_CROUCH;
    ControlRun control;
    control.step();
    // The crouch key lowers the body in this same step, from 3.25 to 2.35.
    EXPECT_EQ(p.input_keys, INPUT_FORWARD | INPUT_LEFT | INPUT_SPRINT | INPUT_JUMP | INPUT_CROUCH);
    EXPECT_EQ(p.jump, 1);
    EXPECT_NEAR(p.pos[1], 3.25f - 0.9f, 1e-5f) << "crouching on the ground lowers the body";
    EXPECT_EQ(p.tool_switch_time, control.now);
    control.step();
    EXPECT_EQ(p.tool_switch_time, control.now) << "held sprint keeps the tool lowered";
    EXPECT_NEAR(p.pos[1], 3.25f - 0.9f, 1e-5f) << "a held crouch lowers only once";

    // The complement is computed as an int, so it is cast back to a byte before masking; the other
    // held keys stay down.
    intent.held.keys &= uint8_t(~INPUT_SPRINT);
    // Saved before the step, because control.now moves on while the stamp should stay.
    float lowered = p.tool_switch_time;
    control.step();
    EXPECT_EQ(p.tool_switch_time, lowered);
    EXPECT_EQ(p.tool_bar_shown, 1) << "the tool bar shows while the tool comes back up";

    // With the chat input open the keys are not read; the crouched body stays crouched.
    intent.held.captured = true;
    control.step();
    // Forward, left and jump are still set in the held keys, so their absence here shows that the
    // keys were not read.
    EXPECT_EQ(p.input_keys, INPUT_CROUCH);
    EXPECT_EQ(p.input_buttons, 0);
}

TEST(LocalControl, ViewFollowsTheCameraSmoothly) {
    test_world::reset();
    Player& p = test_world::spawn(local_player_id, 256.5f, 30.0f, 256.5f, 0.0f, 1.0f);
    // A yaw of a quarter turn faces +x and a pitch of a quarter turn is level, so the view has to
    // swing from the spawned +z to +x.
    camera.yaw = 1.5707964f;  // east
    camera.pitch = 1.5707964f;
    ControlRun control;
    control.step();
    // One step of 1/60 s moves 30 % of the way.
    EXPECT_NEAR(p.orientation_smooth[0], 0.3f, 1e-5f);
    EXPECT_NEAR(p.orientation_smooth[2], 0.7f, 1e-5f);
    // The smoothed vector (0.3, 0.7) is only 0.76 long; the orientation is its normalised form,
    // about (0.39, 0.92).
    EXPECT_NEAR(std::hypot(p.orientation[0], p.orientation[2]), 1.0f, 1e-5f);
    // Each step leaves 70 % of the remaining difference, so after 120 more nothing measurable is
    // left.
    for (int i = 0; i < 120; i++)
        control.step();
    EXPECT_NEAR(p.orientation[0], 1.0f, 1e-4f);
    EXPECT_NEAR(p.orientation[2], 0.0f, 1e-4f);
}

}  // namespace
