// chunk_wait.h — for the GL tests: the chunk workers' meshes applied until the map is drawn whole.
#pragma once

#include <GLFW/glfw3.h>

#include "common/wait.h"
#include "render/chunk.h"

// Applies mesh results until the workers are idle; false past the wait bound.
inline bool test_chunks_idle() {
    return test_wait_until([] { return chunk_idle(); }, [] {
        chunk_apply_results();
        glfwWaitEventsTimeout(0.001);
    });
}

// Applies mesh results until every chunk has its mesh and the workers are idle; false past
// the wait bound.
inline bool test_chunks_meshed() {
    auto all_created = [] {
        for (int cy = 0; cy < CHUNKS_PER_SIDE; cy++)
            for (int cx = 0; cx < CHUNKS_PER_SIDE; cx++)
                if (!chunk_get(cx, cy)->created)
                    return false;
        return true;
    };
    return test_wait_until([&] {
        chunk_apply_results();
        return all_created() && chunk_idle();
    }, [] { glfwWaitEventsTimeout(0.001); });
}
