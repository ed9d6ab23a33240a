// master_rate_test.cpp — the budget of requests per address: burst, refill, independence, and a
// bounded table of addresses.
#include <gtest/gtest.h>

#include "master_rate.h"

namespace {

int taken(MasterRate* rate, uint32_t host, double now, int tries) {
    int n = 0;
    for (int i = 0; i < tries; i++)
        n += master_rate_take(rate, host, now) ? 1 : 0;
    return n;
}

TEST(MasterRate, ABurstThenOneAtTheRefillRate) {
    MasterRate rate{0.5, 4.0, 16, {}};  // one token every 2 s, four at once
    EXPECT_EQ(taken(&rate, 1, 0.0, 10), 4);
    EXPECT_EQ(taken(&rate, 1, 1.0, 10), 0);  // half a token
    EXPECT_EQ(taken(&rate, 1, 2.0, 10), 1);
    EXPECT_EQ(taken(&rate, 1, 100.0, 10), 4);  // never more than the burst saved up
    // A clock that goes back gives nothing.
    EXPECT_EQ(taken(&rate, 1, 50.0, 10), 0);
}

TEST(MasterRate, AddressesHaveBucketsOfTheirOwn) {
    MasterRate rate{1.0, 2.0, 16, {}};
    EXPECT_EQ(taken(&rate, 1, 0.0, 5), 2);
    EXPECT_EQ(taken(&rate, 2, 0.0, 5), 2);
    EXPECT_EQ(taken(&rate, 1, 0.0, 5), 0);
}

TEST(MasterRate, AFullTableForgetsOnlyBucketsThatRefilled) {
    MasterRate rate{1.0, 2.0, 2, {}};
    EXPECT_EQ(taken(&rate, 1, 0.0, 1), 1);
    EXPECT_EQ(taken(&rate, 2, 0.0, 1), 1);
    // Both still short of their burst: a third address cannot be tracked, so it is refused.
    EXPECT_EQ(taken(&rate, 3, 0.5, 1), 0);
    // Once they have refilled they are as good as new, and make room.
    EXPECT_EQ(taken(&rate, 3, 1.0, 1), 1);
    EXPECT_LE(rate.buckets.size(), 2u);
}

}  // namespace
