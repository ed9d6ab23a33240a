// preview.h — software rendering of voxel models into pictures, for looking at the models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vox.h"

// Column-major 4 x 4 transform, as OpenGL keeps them.
struct PreviewMatrix {
    float m[16];
};

PreviewMatrix preview_identity();
PreviewMatrix preview_multiply(const PreviewMatrix& a, const PreviewMatrix& b);
PreviewMatrix preview_translate(const PreviewMatrix& a, float x, float y, float z);
PreviewMatrix preview_rotate(const PreviewMatrix& a, float degrees, float x, float y, float z);
PreviewMatrix preview_scale(const PreviewMatrix& a, float s);

// One model placed in the world the way the client places it: voxel (x, y, h) covers
// scale * (x - xpivot, h - zpivot, y - ypivot) .. + scale, then the transform.
struct PreviewItem {
    const VoxModel* model;
    float scale;
    PreviewMatrix transform;
    uint32_t team = VOX_EMPTY;  // colour of its team-coloured voxels, VOX_EMPTY: the picture's
};

struct PreviewImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

PreviewImage preview_create(int width, int height);
// Draws the items seen from azimuth/elevation (degrees; azimuth 0 looks at the +z side, the
// models' front) into the rectangle (x, y, w, h) of the image, fitted to it. Team-coloured
// voxels are drawn in team_rgb.
void preview_draw(PreviewImage& img, int x, int y, int w, int h, const std::vector<PreviewItem>& items,
                  float azimuth, float elevation, uint32_t team_rgb);
// The same seen by an eye at the origin looking along +z (+y up, +x to the left, as the
// client's frame has it when facing +z), with a vertical field of view in degrees; shift moves
// the picture down by that fraction of the half height, like the client's first-person offset.
void preview_draw_eye(PreviewImage& img, int x, int y, int w, int h, const std::vector<PreviewItem>& items,
                      float fovy, float shift, uint32_t team_rgb);
bool preview_save(const PreviewImage& img, const std::string& path);
