// screenshot.cpp — frame and map export on their key presses; the PNG encode and write run on one writer thread.
#include "ui/screenshot.h"

#include <GL/glew.h>
#include <fcntl.h>
#include <lodepng.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/thread.h"
#include "game/messages.h"
#include "world/map.h"

namespace {

constexpr size_t kNameSize = 96;

// Tells apart the temporary files of one process (the writer thread's and the map export's).
std::atomic<unsigned> temporary_count;

struct ShotJob {
    uint8_t* rgba;  // bottom-up as read; the writer frees it
    int width, height;
    std::time_t wall;
};

struct ShotResult {
    bool saved;
    char name[kNameSize];  // the file written
};

struct ScreenshotState {
    // Main thread only.
    bool shot_requested;
    bool map_requested;
    void* (*allocate)(size_t);
    std::vector<uint8_t> map_bytes;  // the export's encoding, its storage kept between exports

    // Shared with the writer, under lock. A shot is in exactly one of: jobs, being written,
    // results; together at most SCREENSHOT_MAX_PENDING.
    std::mutex lock;
    std::condition_variable_any wake;
    ShotJob jobs[SCREENSHOT_MAX_PENDING];
    int job_head, job_count;
    int writing;
    ShotResult results[SCREENSHOT_MAX_PENDING];
    int result_count;

    // Last: it is joined (by its destructor, at the latest) before the records it reads go.
    std::jthread writer;
};
ScreenshotState shots;

// Writes the bytes into a new file of folder, under a temporary name until they are all on the disk; false (no file
// left behind, under any name) on any failure.
bool write_new_file(const char* folder, std::time_t wall, const char* extension, const uint8_t* data, size_t size,
                    char* name, size_t name_size) {
    char temporary[kNameSize];
    int fd = screenshot_create_temporary(folder, extension, temporary, sizeof temporary);
    if (fd < 0) {
        log_warn("no new file in %s/ could be created: %s", folder, std::strerror(errno));
        name[0] = 0;
        return false;
    }
    // On the disk before it has its name: after a crash the name holds the whole file or is free.
    bool written = file_write_all(fd, data, size) && fsync(fd) == 0;
    int write_errno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        write_errno = errno;
    }
    if (written && !screenshot_place_file(temporary, folder, wall, extension, name, name_size)) {
        written = false;
        write_errno = errno;
    }
    if (!written) {
        log_warn("no new file in %s/ could be written: %s", folder, std::strerror(write_errno));
        unlink(temporary);
        name[0] = 0;
    }
    return written;
}

void writer_main(std::stop_token stop) {
    std::unique_lock hold(shots.lock);
    for (;;) {
        // A stop lets the queue drain first: shots handed over are still written.
        shots.wake.wait(hold, stop, [] { return shots.job_count > 0; });
        if (shots.job_count == 0)
            return;
        ShotJob job = shots.jobs[shots.job_head];
        shots.job_head = (shots.job_head + 1) % SCREENSHOT_MAX_PENDING;
        shots.job_count--;
        shots.writing++;
        hold.unlock();

        ShotResult result{};
        screenshot_flip_opaque(job.rgba, job.width, job.height);
        result.saved = screenshot_write_png(job.rgba, job.width, job.height, job.wall, result.name, sizeof result.name);
        std::free(job.rgba);

        hold.lock();
        shots.writing--;
        shots.results[shots.result_count++] = result;
    }
}

// Under shots.lock.
int pending_locked() {
    return shots.job_count + shots.writing + shots.result_count;
}

void result_line(const ShotResult& r, char* line, size_t size) {
    if (r.saved)
        std::snprintf(line, size, "Saved screenshot as %s", r.name);
    else
        std::snprintf(line, size, "Could not save the screenshot");
}

void export_map(float now, std::time_t wall) {
    {
        std::shared_lock hold(map_lock);
        vxl_write_memory(&map, &shots.map_bytes);
    }
    char name[kNameSize];
    char line[160];
    if (write_new_file("vxl", wall, "vxl", shots.map_bytes.data(), shots.map_bytes.size(), name, sizeof name))
        std::snprintf(line, sizeof line, "Saved map as %s", name);
    else
        std::snprintf(line, sizeof line, "Could not save the map");
    message_add(&game_hud.chat_lines, line, COLOUR_RED, now);
}

}  // namespace

void screenshot_save() {
    shots.shot_requested = true;
}

void screenshot_save_map() {
    shots.map_requested = true;
}

void screenshot_set_allocator(void* (*allocate)(size_t)) {
    shots.allocate = allocate;
}

void screenshot_capture(int width, int height, std::time_t wall) {
    if (!shots.shot_requested)
        return;
    shots.shot_requested = false;
    if (width <= 0 || height <= 0)
        return;
    if (screenshot_pending() >= SCREENSHOT_MAX_PENDING) {
        log_warn("screenshot skipped: %d still being saved", SCREENSHOT_MAX_PENDING);
        return;
    }
    size_t bytes = size_t(width) * size_t(height) * 4;
    auto* rgba = static_cast<uint8_t*>(shots.allocate ? shots.allocate(bytes) : std::malloc(bytes));
    if (!rgba) {
        log_warn("screenshot skipped: no memory for %d x %d pixels", width, height);
        return;
    }
    // The frame is complete in the back buffer; the swap that shows it comes after.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);  // rows of 4-byte pixels: no padding either way
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    screenshot_submit(rgba, width, height, wall);
}

bool screenshot_submit(uint8_t* rgba, int width, int height, std::time_t wall) {
    assert(rgba && width > 0 && height > 0 && "screenshot: no image");
    std::unique_lock hold(shots.lock);
    if (pending_locked() >= SCREENSHOT_MAX_PENDING) {
        hold.unlock();
        log_warn("screenshot skipped: %d still being saved", SCREENSHOT_MAX_PENDING);
        std::free(rgba);
        return false;
    }
    if (!shots.writer.joinable() && !thread_start(&shots.writer, writer_main, "screenshot skipped: the writer")) {
        hold.unlock();
        std::free(rgba);
        return false;
    }
    int tail = (shots.job_head + shots.job_count) % SCREENSHOT_MAX_PENDING;
    shots.jobs[tail] = ShotJob{rgba, width, height, wall};
    shots.job_count++;
    hold.unlock();
    shots.wake.notify_one();
    return true;
}

int screenshot_pending() {
    std::lock_guard hold(shots.lock);
    return pending_locked();
}

void screenshot_poll(float now, std::time_t wall) {
    if (shots.map_requested) {
        shots.map_requested = false;
        export_map(now, wall);
    }
    ShotResult taken[SCREENSHOT_MAX_PENDING];
    int count;
    {
        std::lock_guard hold(shots.lock);
        count = shots.result_count;
        std::copy_n(shots.results, count, taken);
        shots.result_count = 0;
    }
    for (int i = 0; i < count; i++) {
        char line[160];
        result_line(taken[i], line, sizeof line);
        message_add(&game_hud.chat_lines, line, COLOUR_RED, now);
    }
}

void screenshot_shutdown() {
    if (shots.writer.joinable()) {
        shots.writer.request_stop();
        shots.writer.join();
    }
    for (int i = 0; i < shots.result_count; i++) {
        char line[160];
        result_line(shots.results[i], line, sizeof line);
        log_info("%s", line);
    }
    shots.result_count = 0;
    shots.shot_requested = shots.map_requested = false;
}

void screenshot_flip_opaque(uint8_t* rgba, int width, int height) {
    const size_t stride = size_t(width) * 4;
    for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--)
        std::swap_ranges(rgba + size_t(top) * stride, rgba + size_t(top + 1) * stride, rgba + size_t(bottom) * stride);
    const size_t pixels = size_t(width) * size_t(height);
    for (size_t i = 0; i < pixels; i++)
        rgba[i * 4 + 3] = 255;
}

int screenshot_create_temporary(const char* folder, const char* extension, char* name, size_t size) {
    bool made_folder = false;
    for (int tries = 0; tries < SAVE_TEMP_TRIES; tries++) {
        unsigned count = temporary_count.fetch_add(1);
        int n = std::snprintf(name, size, "%s/.%d-%u.%s.tmp", folder, int(getpid()), count, extension);
        if (n < 0 || size_t(n) >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno == EEXIST)
            continue;  // left by an earlier process of the same id
        // The folder made at start-up may have gone since.
        if (errno == ENOENT && !made_folder) {
            made_folder = true;
            mkdir(folder, 0755);
            tries--;
            continue;
        }
        return -1;
    }
    errno = EEXIST;
    return -1;
}

bool screenshot_place_file(const char* temporary, const char* folder, std::time_t wall, const char* extension,
                           char* name, size_t size) {
    bool link_only = false;  // the file system has no rename that refuses to replace
    for (int suffix = 0; suffix < SAVE_MAX_SUFFIX; suffix++) {
        int n = suffix == 0 ? std::snprintf(name, size, "%s/%lld.%s", folder, static_cast<long long>(wall), extension)
                            : std::snprintf(name, size, "%s/%lld-%d.%s", folder, static_cast<long long>(wall),
                                            suffix, extension);
        if (n < 0 || size_t(n) >= size) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (!link_only) {
            if (renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
                return true;
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
                return false;
            link_only = true;
        }
        // A new link fails on a taken name as the rename does; the temporary name goes after it.
        if (link(temporary, name) == 0) {
            unlink(temporary);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool screenshot_write_png(const uint8_t* rgba, int width, int height, std::time_t wall, char* name, size_t size) {
    unsigned char* png = nullptr;
    size_t png_size = 0;
    unsigned error = lodepng_encode32(&png, &png_size, rgba, unsigned(width), unsigned(height));
    if (error) {
        log_warn("screenshot not encoded (%u): %s", error, lodepng_error_text(error));
        std::free(png);
        name[0] = 0;
        return false;
    }
    bool written = write_new_file("screenshots", wall, "png", png, png_size, name, size);
    std::free(png);
    return written;
}
