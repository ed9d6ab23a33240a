// wav_fuzz.cpp — the sound decoder over arbitrary bytes, through libsndfile's virtual I/O.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "audio/sound.h"
#include "core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    log_level = LOG_FATAL;
    SoundSamples out;
    if (sound_decode_memory(data, size, &out)) {
        assert(out.rate > 0 && "wav_fuzz: decoded a rate that is not positive");
    }
    return 0;
}
