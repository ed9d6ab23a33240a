// cube_face.h — the numbering of a cell's six faces, shared by the searches and the meshers.
#pragma once

// The faces of an axis-aligned box in the game frame; every user of a face number uses this one.
enum CubeFace : int {
    CUBE_FACE_LEFT = 0,    // -x
    CUBE_FACE_RIGHT = 1,   // +x
    CUBE_FACE_BOTTOM = 2,  // -y
    CUBE_FACE_TOP = 3,     // +y
    CUBE_FACE_BACK = 4,    // -z
    CUBE_FACE_FRONT = 5,   // +z
};
