// frame_draw.h — one frame drawn the way the client's loop draws it, for the GL tests and benchmarks.
#pragma once

#include "app/window.h"
#include "core/config.h"
#include "game/tool_use.h"
#include "net/map_transfer.h"
#include "render/render.h"
#include "ui/hud.h"

// The local tools act first (when the world is shown), then the world pass of the active
// screen, its 3D layer, then its 2D layer over the orthographic set-up. now: the window clock.
inline void frame_draw(float now = window_time()) {
    Hud* hud = hud_active();
    const bool world = hud && hud->shows_world;
    const RenderView view{world, map_transfer.map_loading, hud && hud->show_view_model, now, settings.xres,
                          settings.yres};
    if (world && !view.loading) {
        update_tools_at(now);
        tool_use_update_players(now);
    }
    render_frame(view);
    if (hud && hud->render_3d)
        hud->render_3d();
    render_begin_2d(view);
    if (hud)
        hud_render_2d(hud, view.width, view.height, now);
    render_end_2d();
}
