// preview.cpp — software rendering of voxel models into pictures, for looking at the models.
#include "preview.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kv6_writer.h"

namespace {

struct Vec3 {
    float x, y, z;
};

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalize(Vec3 a) {
    float l = std::sqrt(dot(a, a));
    return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

Vec3 transform_point(const PreviewMatrix& t, Vec3 p) {
    const float* m = t.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

// Leaves out the translation in m[12] to m[14], since moving a model must not turn its normals.
Vec3 transform_dir(const PreviewMatrix& t, Vec3 p) {
    const float* m = t.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z,
            m[2] * p.x + m[6] * p.y + m[10] * p.z};
}

// One visible face of one voxel, already in the world.
struct Face {
    // In order around the face, because rasterize splits it into triangles 0, 1, 2 and 0, 2, 3.
    Vec3 corner[4];
    Vec3 normal;
    uint32_t color;
};

// The face shades the client bakes into its model meshes: top, bottom, -y, +y, -x, +x.
struct FaceKind {
    uint8_t bit;
    float shade;
    Vec3 normal;  // in the model's OpenGL axes (file y is OpenGL z, height is OpenGL y)
};
const FaceKind kFaces[6] = {
    {16, 1.0f, {0, 1, 0}},  {32, 0.6f, {0, -1, 0}}, {4, 0.95f, {0, 0, -1}},
    {8, 0.9f, {0, 0, 1}},   {1, 0.85f, {-1, 0, 0}}, {2, 0.8f, {1, 0, 0}},
};

// Corners of a unit cube face in model OpenGL axes, counter-clockwise seen from outside.
void face_corners(int kind, float x, float h, float z, Vec3 out[4]) {
    // The case numbers are indexes into kFaces, so both must keep the same order. (x, h, z) is the
    // cube's lowest corner.
    switch (kind) {
    case 0: out[0] = {x, h + 1, z}; out[1] = {x, h + 1, z + 1}; out[2] = {x + 1, h + 1, z + 1}; out[3] = {x + 1, h + 1, z}; break;
    case 1: out[0] = {x, h, z}; out[1] = {x + 1, h, z}; out[2] = {x + 1, h, z + 1}; out[3] = {x, h, z + 1}; break;
    case 2: out[0] = {x, h, z}; out[1] = {x, h + 1, z}; out[2] = {x + 1, h + 1, z}; out[3] = {x + 1, h, z}; break;
    case 3: out[0] = {x, h, z + 1}; out[1] = {x + 1, h, z + 1}; out[2] = {x + 1, h + 1, z + 1}; out[3] = {x, h + 1, z + 1}; break;
    case 4: out[0] = {x, h, z}; out[1] = {x, h, z + 1}; out[2] = {x, h + 1, z + 1}; out[3] = {x, h + 1, z}; break;
    default: out[0] = {x + 1, h, z}; out[1] = {x + 1, h + 1, z}; out[2] = {x + 1, h + 1, z + 1}; out[3] = {x + 1, h, z + 1}; break;
    }
}

std::vector<Face> collect_faces(const std::vector<PreviewItem>& items, uint32_t team_rgb) {
    float normals[256][3];
    kv6_writer_normals(normals);
    const Vec3 light = normalize({0.45f, 1.0f, 0.6f});
    std::vector<Face> faces;
    for (const PreviewItem& it : items) {
        const VoxModel& m = *it.model;
        // Both calls multiply on the right, so a corner meets the steps in reverse: pivot shift,
        // scale, then the item's transform. With scale 0.1 and xpivot 5, a corner at x = 7 lands
        // at 0.2 before the transform.
        PreviewMatrix t = preview_scale(it.transform, it.scale);
        t = preview_translate(t, -m.xpivot, -m.zpivot, -m.ypivot);
        for (int h = 0; h < m.zsiz; h++)
            for (int y = 0; y < m.ysiz; y++)
                for (int x = 0; x < m.xsiz; x++) {
                    uint32_t c = vox_get(m, x, y, h);
                    if (c == VOX_EMPTY)
                        continue;
                    uint8_t bits = kv6_writer_faces(m, x, y, h);
                    if (!bits)
                        continue;
                    // An item's own team colour wins over the picture's, so a part of the other
                    // team can appear in the same picture.
                    if (c == VOX_TEAM)
                        c = it.team != VOX_EMPTY ? it.team : team_rgb;
                    // The stored normal lights the voxel, as the client's lighting does.
                    const float* n = normals[kv6_writer_normal_index(m, x, y, h)];
                    // The stored normal needs the model's axis change: file z becomes OpenGL y
                    // with its sign turned, and file y becomes OpenGL z.
                    Vec3 vn = normalize(transform_dir(t, {n[0], -n[2], n[1]}));
                    // Runs from 0.72, for normals turned away from the light, to 1. A bottom face
                    // without light thus gets 0.6 * 0.72 = 0.432 of its colour.
                    float lit = 0.72f + 0.28f * std::max(0.0f, dot(vn, light));
                    for (int k = 0; k < 6; k++) {
                        if (!(bits & kFaces[k].bit))
                            continue;
                        Face f;
                        Vec3 local[4];
                        face_corners(k, float(x), float(h), float(y), local);
                        for (int i = 0; i < 4; i++)
                            f.corner[i] = transform_point(t, local[i]);
                        f.normal = normalize(transform_dir(t, kFaces[k].normal));
                        f.color = vox_shade(c, kFaces[k].shade * lit);
                        faces.push_back(f);
                    }
                }
    }
    return faces;
}

}  // namespace

PreviewMatrix preview_identity() {
    return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// Element (row, column) sits at m[column * 4 + row]. The product a * b applies b to a point first,
// then a.
PreviewMatrix preview_multiply(const PreviewMatrix& a, const PreviewMatrix& b) {
    PreviewMatrix r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float s = 0;
            for (int k = 0; k < 4; k++)
                s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// The move happens in the space of a, before a itself applies: after a scale of 0.1, moving by 5
// shifts the result by 0.5.
PreviewMatrix preview_translate(const PreviewMatrix& a, float x, float y, float z) {
    PreviewMatrix t = preview_identity();
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return preview_multiply(a, t);
}

PreviewMatrix preview_rotate(const PreviewMatrix& a, float degrees, float x, float y, float z) {
    Vec3 u = normalize({x, y, z});
    float r = degrees * std::numbers::pi_v<float> / 180.0f, c = std::cos(r), s = std::sin(r), k = 1 - c;
    PreviewMatrix t = preview_identity();
    // Rotation matrix for a unit axis, stored column by column. A turn of 90 degrees about +y
    // takes +z to +x, as m[8] becomes 1.
    t.m[0] = u.x * u.x * k + c;
    t.m[1] = u.y * u.x * k + u.z * s;
    t.m[2] = u.z * u.x * k - u.y * s;
    t.m[4] = u.x * u.y * k - u.z * s;
    t.m[5] = u.y * u.y * k + c;
    t.m[6] = u.z * u.y * k + u.x * s;
    t.m[8] = u.x * u.z * k + u.y * s;
    t.m[9] = u.y * u.z * k - u.x * s;
    t.m[10] = u.z * u.z * k + c;
    return preview_multiply(a, t);
}

PreviewMatrix preview_scale(const PreviewMatrix& a, float s) {
    PreviewMatrix t = preview_identity();
    t.m[0] = t.m[5] = t.m[10] = s;
    return preview_multiply(a, t);
}

PreviewImage preview_create(int width, int height) {
    PreviewImage img;
    img.width = width;
    img.height = height;
    img.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &img.rgba[(size_t(y) * width + x) * 4];
            int v = 70 - 30 * y / height;  // dark vertical gradient, light comes from above
            bool check = ((x / 16) + (y / 16)) % 2;
            p[0] = uint8_t(v + (check ? 6 : 0));
            p[1] = uint8_t(v + 8 + (check ? 6 : 0));
            p[2] = uint8_t(v + 18 + (check ? 6 : 0));
            p[3] = 255;
        }
    return img;
}

namespace {

// Screen position (pixels in the target rectangle) and nearness (larger is nearer, world units).
struct Projected {
    float x, y, near;
};

// project turns a world corner into rectangle pixels plus nearness and may flag it as behind the
// eye; facing picks the faces turned to the viewer. Passing them in lets the parallel and the
// perspective drawing share this loop.
template <typename Project, typename Faces>
void rasterize(PreviewImage& img, int x0, int y0, int w, int h, const std::vector<Face>& faces, Project project,
               Faces facing, float edge) {
    // Both buffers last for one call, so items that must hide each other have to be passed
    // together. The start value is farther than real geometry.
    std::vector<float> depth(size_t(w) * h, -1e30f);
    std::vector<uint32_t> color(size_t(w) * h, VOX_EMPTY);
    for (const Face& f : faces) {
        if (!facing(f))
            continue;
        float sx[4], sy[4], sz[4];
        bool behind = false;
        for (int i = 0; i < 4; i++) {
            Projected p = project(f.corner[i], &behind);
            sx[i] = p.x;
            sy[i] = p.y;
            sz[i] = p.near;
        }
        // One corner behind the near plane drops the whole face; nothing is clipped.
        if (behind)
            continue;
        for (int tri = 0; tri < 2; tri++) {
            int ia = 0, ib = tri ? 2 : 1, ic = tri ? 3 : 2;
            // Twice the signed area. Dividing the weights by it cancels the sign, so both windings
            // fill; near zero the triangle is seen edge-on and is skipped before the division.
            float area = (sx[ib] - sx[ia]) * (sy[ic] - sy[ia]) - (sy[ib] - sy[ia]) * (sx[ic] - sx[ia]);
            if (std::fabs(area) < 1e-6f)
                continue;
            int bx0 = std::max(0, int(std::floor(std::min({sx[ia], sx[ib], sx[ic]}))));
            int bx1 = std::min(w - 1, int(std::ceil(std::max({sx[ia], sx[ib], sx[ic]}))));
            int by0 = std::max(0, int(std::floor(std::min({sy[ia], sy[ib], sy[ic]}))));
            int by1 = std::min(h - 1, int(std::ceil(std::max({sy[ia], sy[ib], sy[ic]}))));
            for (int py = by0; py <= by1; py++)
                for (int px = bx0; px <= bx1; px++) {
                    float qx = px + 0.5f, qy = py + 0.5f;
                    float wa = ((sx[ib] - qx) * (sy[ic] - qy) - (sy[ib] - qy) * (sx[ic] - qx)) / area;
                    float wb = ((sx[ic] - qx) * (sy[ia] - qy) - (sy[ic] - qy) * (sx[ia] - qx)) / area;
                    float wc = 1 - wa - wb;
                    // The small tolerance keeps pixels on the diagonal shared by two triangles
                    // from falling through both.
                    if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f)
                        continue;
                    float z = wa * sz[ia] + wb * sz[ib] + wc * sz[ic];
                    size_t i = size_t(py) * w + px;
                    // The nearest face wins, and on a tie the one drawn first stays.
                    if (z > depth[i]) {
                        depth[i] = z;
                        color[i] = f.color;
                    }
                }
        }
    }
    // Dark outlines where the depth jumps, so thin parts and silhouettes read clearly.
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            size_t i = size_t(py) * w + px;
            if (color[i] == VOX_EMPTY)
                continue;
            bool outline = false;
            for (int d = 0; d < 4 && !outline; d++) {
                int nx = px + (d == 0) - (d == 1), ny = py + (d == 2) - (d == 3);
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                size_t j = size_t(ny) * w + nx;
                // Darkens the nearer side of a jump alone, because the difference is positive
                // there; seen from the farther pixel it is negative.
                outline = color[j] == VOX_EMPTY || depth[i] - depth[j] > edge;
            }
            uint32_t c = outline ? vox_shade(color[i], 0.45f) : color[i];
            // The rectangle must lie inside the image, because this index is used unchecked.
            // Pixels without a face keep what the image held.
            uint8_t* p = &img.rgba[(size_t(y0 + py) * img.width + (x0 + px)) * 4];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 255;
        }
}

// Half of this becomes the outline threshold, so a step of one voxel in the finest model can still
// show.
float smallest_scale(const std::vector<PreviewItem>& items) {
    float smallest = 1e30f;
    for (const PreviewItem& it : items)
        smallest = std::min(smallest, it.scale);
    return smallest;
}

}  // namespace

void preview_draw(PreviewImage& img, int x0, int y0, int w, int h, const std::vector<PreviewItem>& items,
                  float azimuth, float elevation, uint32_t team_rgb) {
    std::vector<Face> faces = collect_faces(items, team_rgb);
    if (faces.empty())
        return;
    float a = azimuth * std::numbers::pi_v<float> / 180.0f, e = elevation * std::numbers::pi_v<float> / 180.0f;
    // Azimuth 0 and elevation 0 give (0, 0, 1), with right = +x; azimuth 90 puts the eye on +x.
    Vec3 view = {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};  // toward the eye
    // Elevation must stay short of 90 degrees either way: there view runs along y and this cross
    // product has next to no length to normalize.
    Vec3 right = normalize(cross({0, 1, 0}, view));
    Vec3 up = cross(view, right);

    float lo_x = 1e30f, hi_x = -1e30f, lo_y = 1e30f, hi_y = -1e30f;
    for (const Face& f : faces)
        for (const Vec3& c : f.corner) {
            lo_x = std::min(lo_x, dot(c, right));
            hi_x = std::max(hi_x, dot(c, right));
            lo_y = std::min(lo_y, dot(c, up));
            hi_y = std::max(hi_y, dot(c, up));
        }
    // Pixels per world unit, from the tighter direction with a 14 percent margin: faces spanning 2
    // by 1 units in 320 x 320 pixels give 0.86 * 160 = 137.6. The 1e-3 floor guards the division
    // for flat extents.
    float fit = 0.86f * std::min(w / std::max(hi_x - lo_x, 1e-3f), h / std::max(hi_y - lo_y, 1e-3f));
    float cx = 0.5f * (lo_x + hi_x), cy = 0.5f * (lo_y + hi_y);
    auto project = [&](Vec3 c, bool*) {
        // Height is subtracted because pixel rows grow downward. The flag stays untouched, as a
        // parallel view has no point behind the eye.
        return Projected{w * 0.5f + (dot(c, right) - cx) * fit, h * 0.5f - (dot(c, up) - cy) * fit, dot(c, view)};
    };
    auto facing = [&](const Face& f) { return dot(f.normal, view) > 0; };
    rasterize(img, x0, y0, w, h, faces, project, facing, 0.5f * smallest_scale(items));
}

void preview_draw_eye(PreviewImage& img, int x0, int y0, int w, int h, const std::vector<PreviewItem>& items,
                      float fovy, float shift, uint32_t team_rgb) {
    std::vector<Face> faces = collect_faces(items, team_rgb);
    // Distance in pixels at which the field of view spans h: 90 degrees and h = 270 give 135.
    float focal = 0.5f * h / std::tan(0.5f * fovy * std::numbers::pi_v<float> / 180.0f);
    const float near_plane = 0.05f;
    auto project = [&](Vec3 c, bool* behind) {
        // The clamp keeps the division finite; the face is dropped through the flag anyway.
        float z = std::max(c.z, near_plane);
        *behind = *behind || c.z < near_plane;
        // x is subtracted because +x lies to the left here. A shift of 0.25 with h = 270 moves the
        // picture 33.75 pixels down.
        return Projected{w * 0.5f - focal * c.x / z, h * 0.5f - focal * c.y / z + shift * 0.5f * h, -c.z};
    };
    // With the eye at the origin a corner is also the ray to it, so the test follows perspective;
    // one fixed view direction would misjudge faces near the border.
    auto facing = [&](const Face& f) { return dot(f.normal, f.corner[0]) < 0; };
    rasterize(img, x0, y0, w, h, faces, project, facing, 0.5f * smallest_scale(items));
}

bool preview_save(const PreviewImage& img, const std::string& path) {
    unsigned err = lodepng::encode(path, img.rgba, unsigned(img.width), unsigned(img.height));
    if (err) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), lodepng_error_text(err));
        return false;
    }
    return true;
}
