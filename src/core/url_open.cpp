// url_open.cpp — placeholder opener: refuses every address and logs it, until the desktop
// opener takes its place.
#include "core/url_open.h"

#include "core/log.h"

bool url_open(const char* url) {
    log_info("not opening %s: no URL opener in this build", url ? url : "(none)");
    return false;
}
