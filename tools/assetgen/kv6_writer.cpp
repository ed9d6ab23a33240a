// kv6_writer.cpp — encodes voxel grids as KV6 files: surface voxels, face bits, normals, counts.
#include "kv6_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

struct WriterState {
    bool normals_ready = false;
    float normals[256][3];
};
WriterState writer;

const float* normal_table() {
    if (!writer.normals_ready) {
        kv6_writer_normals(writer.normals);
        writer.normals_ready = true;
    }
    return &writer.normals[0][0];
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

void put_f32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32(out, v);
}

bool empty_at(const VoxModel& m, int x, int y, int h) {
    return vox_get(m, x, y, h) == VOX_EMPTY;
}

}  // namespace

void kv6_writer_normals(float out[256][3]) {
    const double golden = 3.0 - std::sqrt(5.0);
    auto round5 = [](double v) { return float(std::round(v * 100000.0) / 100000.0); };
    for (int i = 0; i < 255; i++) {
        double z = (2.0 * i + 1.0) / 255.0 - 1.0;
        double r = std::sqrt(1.0 - z * z);
        double angle = i * golden * std::numbers::pi;
        out[i][0] = round5(r * std::cos(angle));
        out[i][1] = round5(r * std::sin(angle));
        out[i][2] = round5(z);
    }
    out[255][0] = 0;
    out[255][1] = 0;
    out[255][2] = 1;
}

uint8_t kv6_writer_faces(const VoxModel& m, int x, int y, int h) {
    uint8_t f = 0;
    if (empty_at(m, x - 1, y, h)) f |= 1;
    if (empty_at(m, x + 1, y, h)) f |= 2;
    if (empty_at(m, x, y - 1, h)) f |= 4;
    if (empty_at(m, x, y + 1, h)) f |= 8;
    if (empty_at(m, x, y, h + 1)) f |= 16;  // file z grows downward: up is -z
    if (empty_at(m, x, y, h - 1)) f |= 32;
    return f;
}

uint8_t kv6_writer_normal_index(const VoxModel& m, int x, int y, int h) {
    // Sum of the directions to the open cells around the voxel, nearer cells weighing more;
    // this rounds edges and corners the way a smooth surface through the voxels would. Only
    // cells on the side of a visible face count, so the far side of a thin plate does not.
    uint8_t f = kv6_writer_faces(m, x, y, h);
    double n[3] = {0, 0, 0};
    for (int dh = -2; dh <= 2; dh++)
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                int d2 = dx * dx + dy * dy + dh * dh;
                if (d2 == 0 || d2 > 6 || !empty_at(m, x + dx, y + dy, h + dh))
                    continue;
                bool seen = ((f & 1) && dx < 0) || ((f & 2) && dx > 0) || ((f & 4) && dy < 0) ||
                            ((f & 8) && dy > 0) || ((f & 16) && dh > 0) || ((f & 32) && dh < 0);
                if (!seen)
                    continue;
                n[0] += dx / double(d2);
                n[1] += dy / double(d2);
                n[2] += -dh / double(d2);
            }
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-6) {
        // Open on opposite sides alike (a one-cell plate or rod): the first open face decides.
        static const double dirs[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
        const int order[6] = {4, 0, 2, 1, 3, 5};  // prefer up, then the sides, bottom last
        for (int k : order)
            if (f & (1 << k)) {
                n[0] = dirs[k][0];
                n[1] = dirs[k][1];
                n[2] = dirs[k][2];
                break;
            }
        len = 1;
    }
    const float* table = normal_table();
    int best = 0;
    double best_dot = -2;
    for (int i = 0; i < 256; i++) {
        double d = (table[3 * i] * n[0] + table[3 * i + 1] * n[1] + table[3 * i + 2] * n[2]) / len;
        if (d > best_dot) {
            best_dot = d;
            best = i;
        }
    }
    return uint8_t(best);
}

std::vector<uint8_t> kv6_writer_encode(const VoxModel& m) {
    std::vector<uint8_t> records;
    std::vector<uint32_t> per_x(size_t(m.xsiz), 0);
    std::vector<uint16_t> per_column(size_t(m.xsiz) * m.ysiz, 0);
    for (int x = 0; x < m.xsiz; x++)
        for (int y = 0; y < m.ysiz; y++)
            for (int h = m.zsiz - 1; h >= 0; h--) {  // file order: top first
                uint32_t c = vox_get(m, x, y, h);
                if (c == VOX_EMPTY)
                    continue;
                uint8_t faces = kv6_writer_faces(m, x, y, h);
                if (!faces)
                    continue;
                int z = m.zsiz - 1 - h;
                records.push_back(uint8_t(c));        // blue
                records.push_back(uint8_t(c >> 8));   // green
                records.push_back(uint8_t(c >> 16));  // red
                records.push_back(128);               // shade byte, unused by the client
                records.push_back(uint8_t(z));
                records.push_back(uint8_t(z >> 8));
                records.push_back(faces);
                records.push_back(kv6_writer_normal_index(m, x, y, h));
                per_x[size_t(x)]++;
                per_column[size_t(x) * m.ysiz + y]++;
            }
    std::vector<uint8_t> out;
    out.reserve(32 + records.size() + 4 * per_x.size() + 2 * per_column.size());
    for (char c : {'K', 'v', 'x', 'l'})
        out.push_back(uint8_t(c));
    put_u32(out, uint32_t(m.xsiz));
    put_u32(out, uint32_t(m.ysiz));
    put_u32(out, uint32_t(m.zsiz));
    put_f32(out, m.xpivot);
    put_f32(out, m.ypivot);
    put_f32(out, float(m.zsiz) - m.zpivot);  // the file measures the pivot from the top
    put_u32(out, uint32_t(records.size() / 8));
    out.insert(out.end(), records.begin(), records.end());
    for (uint32_t n : per_x)
        put_u32(out, n);
    for (uint16_t n : per_column) {
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
    }
    return out;
}

bool kv6_writer_save(const VoxModel& m, const std::string& path) {
    std::vector<uint8_t> bytes = kv6_writer_encode(m);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    return ok;
}
