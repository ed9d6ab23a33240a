// master_rate.h — the master server's request budget per sender address: a token bucket each,
// and a bounded table of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct MasterRateBucket {
    double tokens;
    double time;  // of the last refill, the caller's clock
};

struct MasterRate {
    double per_second;     // tokens an address regains each second
    double burst;          // the most it may hold, and what a new address starts with
    size_t max_addresses;  // buckets kept at once
    std::unordered_map<uint32_t, MasterRateBucket> buckets;  // by IPv4 host, network byte order
};

// Takes one token of host's bucket at now; false (nothing taken) when it has less than one, or
// when the table is full of addresses still short of their burst.
bool master_rate_take(MasterRate* rate, uint32_t host, double now);
