// config_fuzz.cpp — the config.ini reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fresh lists for every input keep memory bounded; an exact copy lets ASan see any read
    // past the end, since the text carries no zero byte.
    config_defaults();
    config_reset();
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(text, data, size);
    config_parse(text, size);
    config_save_to("/dev/null");
    std::free(text);
    return 0;
}
