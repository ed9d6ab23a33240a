// map_cache.cpp — downloaded maps into the cache folder: checked, written whole or not at all,
// kept under a size limit; the writes run on one writer thread.
#include "net/map_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/thread.h"
#include "core/text.h"

namespace {

constexpr size_t kFolderSize = 128;

struct CacheJob {
    char folder[kFolderSize];
    char name[MAP_CACHE_NAME_MAX + 1];
    uint8_t* data;  // from malloc; the writer frees it
    size_t size;
    uint32_t crc;
    uint64_t limit_bytes;
};

struct MapCacheState {
    // Shared with the writer, under lock. A job is queued or being written; together at most
    // MAP_CACHE_MAX_PENDING.
    std::mutex lock;
    std::condition_variable_any wake;  // a job was queued
    std::condition_variable idle;      // a job was finished
    CacheJob jobs[MAP_CACHE_MAX_PENDING];
    int job_head, job_count;
    int writing;

    // Last: it is joined (by its destructor, at the latest) before the records it reads go.
    std::jthread writer;
};
MapCacheState cache;

bool ends_with(const char* text, const char* tail) {
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

// The bytes into a new file at path, flushed to the disk; false (no file left) on any failure.
// O_NOFOLLOW: a link planted under the temporary name is not followed.
bool write_flushed(const char* folder, const char* path, const uint8_t* data, size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        mkdir(folder, 0755);  // the folder made at start-up may have gone since
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        log_warn("map cache: %s could not be created: %s", path, std::strerror(errno));
        return false;
    }
    bool ok = file_write_all(fd, data, size) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        log_warn("map cache: %s could not be written: %s", path, std::strerror(error));
        unlink(path);
    }
    return ok;
}

void log_result(const CacheJob& job, MapCacheResult result) {
    switch (result) {
    case MAP_CACHE_STORED:
        log_info("map cached as %s/%s", job.folder, job.name);
        break;
    case MAP_CACHE_BAD_NAME:
        log_warn("map not cached: the name is not a plain file name");
        break;
    case MAP_CACHE_BAD_CRC:
        log_warn("map not cached: its CRC-32 0x%08X is not the announced 0x%08X", map_cache_crc32(job.data, job.size),
                 job.crc);
        break;
    case MAP_CACHE_TOO_LARGE:
        log_info("map not cached: %zu bytes, the cache holds %llu", job.size,
                 static_cast<unsigned long long>(job.limit_bytes));
        break;
    case MAP_CACHE_WRITE_FAILED:
        log_warn("map not cached: %s/%s could not be written", job.folder, job.name);
        break;
    }
}

void writer_main(std::stop_token stop) {
    std::unique_lock hold(cache.lock);
    for (;;) {
        // A stop lets the queue drain first: maps handed over are still written.
        cache.wake.wait(hold, stop, [] { return cache.job_count > 0; });
        if (cache.job_count == 0)
            return;
        CacheJob job = cache.jobs[cache.job_head];
        cache.job_head = (cache.job_head + 1) % MAP_CACHE_MAX_PENDING;
        cache.job_count--;
        cache.writing++;
        hold.unlock();

        MapCacheResult result = map_cache_store(job.folder, job.name, job.data, job.size, job.crc, job.limit_bytes);
        log_result(job, result);
        std::free(job.data);

        hold.lock();
        cache.writing--;
        cache.idle.notify_all();
    }
}

}  // namespace

bool map_cache_name_ok(const char* name) {
    size_t n = strnlen(name, MAP_CACHE_NAME_MAX + 1);
    if (n == 0 || n > MAP_CACHE_NAME_MAX || name[0] == '.' || std::strstr(name, ".."))
        return false;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

uint32_t map_cache_crc32(const void* data, size_t size) {
    return libdeflate_crc32(0, data, size);
}

MapCacheResult map_cache_store(const char* folder, const char* name, const uint8_t* data, size_t size, uint32_t crc,
                               uint64_t limit_bytes) {
    if (!map_cache_name_ok(name))
        return MAP_CACHE_BAD_NAME;
    if (map_cache_crc32(data, size) != crc)
        return MAP_CACHE_BAD_CRC;
    if (uint64_t(size) > limit_bytes)
        return MAP_CACHE_TOO_LARGE;
    // The temporary name starts with '.': no reader looks it up, no eviction counts it, and the
    // process id keeps two clients sharing the folder apart.
    char temp[kFolderSize + MAP_CACHE_NAME_MAX + 32];
    char path[kFolderSize + MAP_CACHE_NAME_MAX + 2];
    int t = std::snprintf(temp, sizeof temp, "%s/.%s.%ld.part", folder, name, long(getpid()));
    int p = std::snprintf(path, sizeof path, "%s/%s", folder, name);
    if (t < 0 || size_t(t) >= sizeof temp || p < 0 || size_t(p) >= sizeof path)
        return MAP_CACHE_WRITE_FAILED;
    if (!write_flushed(folder, temp, data, size))
        return MAP_CACHE_WRITE_FAILED;
    if (rename(temp, path) != 0) {
        log_warn("map cache: %s could not be renamed: %s", temp, std::strerror(errno));
        unlink(temp);
        return MAP_CACHE_WRITE_FAILED;
    }
    file_sync_folder(folder);  // the rename reaches the disk with the folder's entry list
    map_cache_evict(folder, limit_bytes, name);
    return MAP_CACHE_STORED;
}

int map_cache_evict(const char* folder, uint64_t limit_bytes, const char* keep) {
    struct Entry {
        std::string name;
        uint64_t size;
        timespec modified;
    };
    DIR* dir = opendir(folder);
    if (!dir)
        return 0;
    std::vector<Entry> maps;
    uint64_t total = 0;
    while (dirent* e = readdir(dir)) {
        if (!map_cache_name_ok(e->d_name) || !ends_with(e->d_name, ".vxl"))
            continue;
        struct stat info;
        if (fstatat(dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        maps.push_back({e->d_name, uint64_t(info.st_size), info.st_mtim});
        total += uint64_t(info.st_size);
    }
    std::sort(maps.begin(), maps.end(), [](const Entry& a, const Entry& b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });
    int removed = 0;
    for (const Entry& m : maps) {
        if (total <= limit_bytes)
            break;
        if (keep && m.name == keep)
            continue;
        if (unlinkat(dirfd(dir), m.name.c_str(), 0) != 0) {
            log_warn("map cache: %s/%s could not be removed: %s", folder, m.name.c_str(), std::strerror(errno));
            continue;
        }
        log_info("map cache: removed %s/%s (%llu bytes) to stay within %llu", folder, m.name.c_str(),
                 static_cast<unsigned long long>(m.size), static_cast<unsigned long long>(limit_bytes));
        total -= m.size;
        removed++;
    }
    closedir(dir);
    return removed;
}

bool map_cache_submit(const char* folder, const char* name, uint8_t* data, size_t size, uint32_t crc,
                      uint64_t limit_bytes) {
    // Checked here too: a name cut to fit the job could pass where the whole one does not.
    if (!map_cache_name_ok(name) || std::strlen(folder) >= kFolderSize) {
        log_warn("map not cached: the name is not a plain file name");
        std::free(data);
        return false;
    }
    std::unique_lock hold(cache.lock);
    if (cache.job_count + cache.writing >= MAP_CACHE_MAX_PENDING) {
        hold.unlock();
        log_warn("map not cached: %d maps are still being written", MAP_CACHE_MAX_PENDING);
        std::free(data);
        return false;
    }
    if (!cache.writer.joinable() && !thread_start(&cache.writer, writer_main, "map not cached: the writer")) {
        hold.unlock();
        std::free(data);
        return false;
    }
    CacheJob& job = cache.jobs[(cache.job_head + cache.job_count) % MAP_CACHE_MAX_PENDING];
    job = CacheJob{};
    text_copy(job.folder, sizeof job.folder, folder);
    text_copy(job.name, sizeof job.name, name);
    job.data = data;
    job.size = size;
    job.crc = crc;
    job.limit_bytes = limit_bytes;
    cache.job_count++;
    hold.unlock();
    cache.wake.notify_one();
    return true;
}

void map_cache_wait() {
    std::unique_lock hold(cache.lock);
    cache.idle.wait(hold, [] { return cache.job_count == 0 && cache.writing == 0; });
}

void map_cache_shutdown() {
    if (cache.writer.joinable()) {
        cache.writer.request_stop();
        cache.writer.join();
    }
}
