// master_publish.cpp — atomic replacement of a file: temporary file, fsync, rename, fsync of the folder.
#include "master_publish.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/log.h"

bool master_publish_write(const char* dir, const char* name, const char* text, size_t size) {
    std::string path = std::string(dir) + "/" + name;
    // A dot name: a web server that lists the folder or serves *.json does not show it.
    std::string temporary = std::string(dir) + "/." + name + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_error("cannot write %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = file_write_all(fd, text, size) && fsync(fd) == 0;
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        log_error("cannot write %s: %s", temporary.c_str(), std::strerror(saved));
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        log_error("cannot replace %s: %s", path.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself is kept across a crash only once the folder is synced.
    file_sync_folder(dir);
    return true;
}
