// file.cpp — whole-file loading with the fatal convention for files the client cannot run without, and
// the pieces of writing a file whole.
#include "core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

char* file_try_load(const char* path, size_t* size) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return nullptr;
    // A directory opens and seeks "successfully" to a bogus huge end on Linux; only a
    // regular file has a size worth allocating for.
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    char* data = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!data)
        FATAL_ALLOC("file_load");
    size_t got = std::fread(data, 1, size_t(length), f);
    std::fclose(f);
    data[got] = 0;
    if (size)
        *size = got;
    return data;
}

char* file_load(const char* path, size_t* size) {
    char* data = file_try_load(path, size);
    if (!data) {
        log_fatal("ERROR: failed to open '%s', exiting", path);
        fatal_exit();
    }
    return data;
}

bool file_write_all(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

void file_sync_folder(const char* folder) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
