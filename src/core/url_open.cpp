// url_open.cpp — hands a web address to the desktop's opener (the default web browser).
#include "core/url_open.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "core/log.h"
#include "core/text.h"

extern char** environ;

namespace {

struct UrlOpenState {
    char program[256] = "xdg-open";
};
UrlOpenState url_opener;

bool has_prefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool url_open_allowed(const char* url) {
    if (!url)
        return false;
    size_t scheme = has_prefix(url, "http://") ? 7 : has_prefix(url, "https://") ? 8 : 0;
    if (scheme == 0)
        return false;
    size_t length = std::strlen(url);
    if (length > URL_OPEN_MAX || length == scheme || url[scheme] == '/')
        return false;  // too long, or no host
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool url_open(const char* url) {
    if (!url_open_allowed(url)) {
        log_warn("not opening a link that is no web address");
        return false;
    }
    char program[sizeof url_opener.program];
    text_copy(program, url_opener.program);
    char url_copy[URL_OPEN_MAX + 1];
    text_copy(url_copy, url);
    char* argv[] = {program, url_copy, nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        log_warn("could not start %s: %s", program, std::strerror(error));
        return false;
    }
    // The opener may live as long as the browser it starts; it is reaped off the main thread
    // so it leaves no zombie and no frame waits for it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    log_info("opened %s", url_copy);
    return true;
}

void url_open_set_program(const char* program) {
    text_copy(url_opener.program, program && program[0] ? program : "xdg-open");
}
