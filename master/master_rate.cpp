// master_rate.cpp — token buckets per address, refilled by the time passed since their last use.
#include "master_rate.h"

#include <algorithm>

namespace {

double refilled(const MasterRate* rate, const MasterRateBucket& b, double now) {
    return std::min(rate->burst, b.tokens + std::max(0.0, now - b.time) * rate->per_second);
}

}  // namespace

bool master_rate_take(MasterRate* rate, uint32_t host, double now) {
    auto it = rate->buckets.find(host);
    if (it == rate->buckets.end()) {
        // A bucket that has refilled to its burst is the same as none: those make room.
        if (rate->buckets.size() >= rate->max_addresses)
            std::erase_if(rate->buckets, [&](const auto& kv) { return refilled(rate, kv.second, now) >= rate->burst; });
        if (rate->buckets.size() >= rate->max_addresses)
            return false;
        it = rate->buckets.emplace(host, MasterRateBucket{rate->burst, now}).first;
    }
    MasterRateBucket& b = it->second;
    b.tokens = refilled(rate, b, now);
    b.time = std::max(b.time, now);
    if (b.tokens < 1.0)
        return false;
    b.tokens -= 1.0;
    return true;
}
