// previews.cpp — pictures of every generated model and of the soldier put together as the client does.
#include <cstdio>
#include <filesystem>

#include "assetgen.h"
#include "maps.h"
#include "models.h"
#include "preview.h"

namespace {

constexpr int VIEW = 320;
constexpr uint32_t TEAM_BLUE = 0x2A4FA0, TEAM_GREEN = 0x3C8C3C;  // 0.75 of typical team colours

struct Part {
    const char* name;
    PreviewMatrix transform;
    uint32_t team = VOX_EMPTY;
};

// A soldier facing +z (the model frame then needs no turn), placed as the client's player
// drawing places the parts: head and torso at the anchor, legs under the torso, arms and tool.
std::vector<Part> soldier(bool crouch, const char* tool, bool intel) {
    PreviewMatrix id = preview_identity();
    const ModelSpec* torso = models_find(crouch ? "playertorsoc" : "playertorso");
    const ModelSpec* leg = models_find(crouch ? "playerlegc" : "playerleg");
    VoxModel t = torso->build(), l = leg->build();
    std::vector<Part> parts;
    parts.push_back({"playerhead", id});
    parts.push_back({torso->name, id});
    float q = crouch ? 0.6f : 1.0f;
    for (float side : {1.0f, -1.0f}) {
        float dx = side * (t.xsiz - l.xsiz) * 0.05f;
        parts.push_back({leg->name, preview_translate(id, dx, -t.zsiz * 0.1f * q, crouch ? -t.zsiz * 0.1f * 0.75f : 0.0f)});
    }
    PreviewMatrix arms = preview_translate(id, 0, crouch ? -0.1f : -0.2f, 0);
    parts.push_back({"playerarms", arms});
    if (tool)
        parts.push_back({tool, preview_translate(arms, -0.34f, 0, 1)});
    if (intel) {
        VoxModel i = models_find("intel")->build();
        float k = crouch ? 0.125f : 0.25f, s = 0.1f;
        PreviewMatrix m = preview_translate(id, s * (t.xsiz - i.xsiz) / 2.0f,
                                            -s * (t.zpivot - t.zsiz / 2.0f + i.zsiz * k), s * (t.ypivot + i.ypivot));
        m = preview_scale(m, s / 0.2f);
        if (crouch)
            m = preview_rotate(m, -45, 1, 0, 0);
        parts.push_back({"intel", m, 0xA02828});  // the other team's intel
    }
    return parts;
}

bool save_scene(const std::string& path, const std::vector<Part>& parts) {
    std::vector<VoxModel> built;
    built.reserve(parts.size());
    std::vector<PreviewItem> items;
    for (const Part& p : parts) {
        const ModelSpec* s = models_find(p.name);
        built.push_back(s->build());
        items.push_back({&built.back(), s->scale, p.transform, p.team});
    }
    PreviewImage img = preview_create(2 * VIEW, VIEW);
    preview_draw(img, 0, 0, VIEW, VIEW, items, 35, 22, TEAM_BLUE);
    preview_draw(img, VIEW, 0, VIEW, VIEW, items, 215, 28, TEAM_GREEN);
    return preview_save(img, path);
}

// What the local player sees of arms and tool: eye at the origin looking along +z, the arms
// 0.2 down and back, the tool at the hands, the projection lowered by a quarter.
bool save_first_person(const std::string& path) {
    constexpr int W = 480, H = 270;
    const char* tools[] = {"semi", "smg", "shotgun", "spade", "block", "grenade"};
    PreviewImage img = preview_create(3 * W, 2 * H);
    VoxModel arms = models_find("playerarms")->build();
    for (int i = 0; i < 6; i++) {
        const ModelSpec* s = models_find(tools[i]);
        VoxModel tool = s->build();
        PreviewMatrix at = preview_translate(preview_identity(), 0, -0.2f, -0.2f);
        std::vector<PreviewItem> items = {{&arms, 0.1f, at}, {&tool, s->scale, preview_translate(at, -0.34f, 0, 1)}};
        preview_draw_eye(img, (i % 3) * W, (i / 3) * H, W, H, items, 70, 0.25f, TEAM_BLUE);
    }
    return preview_save(img, path);
}

}  // namespace

bool assetgen_model_previews(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    for (const ModelSpec& s : models_list())
        ok = save_scene(dir + "/" + s.name + ".png", {{s.name, preview_identity()}}) && ok;
    ok = save_scene(dir + "/soldier-rifle.png", soldier(false, "semi", false)) && ok;
    ok = save_scene(dir + "/soldier-crouch-smg.png", soldier(true, "smg", false)) && ok;
    ok = save_scene(dir + "/soldier-shotgun-intel.png", soldier(false, "shotgun", true)) && ok;
    ok = save_scene(dir + "/soldier-spade.png", soldier(false, "spade", false)) && ok;
    ok = save_scene(dir + "/soldier-crouch-block.png", soldier(true, "block", true)) && ok;
    // One sheet with every model, to see them side by side.
    constexpr int CELL = 200, COLS = 6;
    std::span<const ModelSpec> all = models_list();
    int rows = int((all.size() + COLS - 1) / COLS);
    PreviewImage sheet = preview_create(COLS * CELL, rows * CELL);
    for (size_t i = 0; i < all.size(); i++) {
        VoxModel m = all[i].build();
        std::vector<PreviewItem> one = {{&m, all[i].scale, preview_identity()}};
        preview_draw(sheet, int(i % COLS) * CELL, int(i / COLS) * CELL, CELL, CELL, one, 35, 22, TEAM_BLUE);
    }
    ok = preview_save(sheet, dir + "/all-models.png") && ok;
    ok = save_first_person(dir + "/first-person.png") && ok;
    ok = maps_preview(dir, 1) && ok;
    if (ok)
        std::printf("assetgen: model previews in %s\n", dir.c_str());
    return ok;
}
