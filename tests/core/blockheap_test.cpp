// blockheap_test.cpp — pop order by the low byte, tie rules of the sifts, growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/blockheap.h"

namespace {

// The high bits tag each item so the tests see which of two equal keys comes out.
uint32_t item(uint32_t tag, uint32_t key) {
    return tag << 8 | key;
}

struct TieCase {
    const char* name;
    std::vector<uint32_t> pushes;
    std::vector<uint32_t> pops;
};

const TieCase kTies[] = {
    // pushes stop at an equal parent: [a,b,c]; popping a moves c to the root, where the
    // equal child b does not displace it
    {"equal keys stop both sifts", {item(1, 5), item(2, 5), item(3, 5)}, {item(1, 5), item(3, 5), item(2, 5)}},
    // [x1,y5,z5,w9]: after x, w sinks past the equal children by the left one, y
    {"equal children: the left is taken",
     {item(1, 1), item(2, 5), item(3, 5), item(4, 9)},
     {item(1, 1), item(2, 5), item(3, 5), item(4, 9)}},
    // only the low byte orders: a huge tag with key 0 comes first
    {"high bits do not order", {item(1, 2), item(0xFFFFFF, 0), item(0, 1)}, {item(0xFFFFFF, 0), item(0, 1), item(1, 2)}},
};

TEST(BlockHeap, TieRules) {
    for (const TieCase& c : kTies) {
        SCOPED_TRACE(c.name);
        BlockHeap heap;
        blockheap_create(&heap, 1);
        for (uint32_t v : c.pushes)
            blockheap_push(&heap, v);
        std::vector<uint32_t> got;
        while (heap.count > 0)
            got.push_back(blockheap_pop(&heap));
        EXPECT_EQ(got, c.pops);
        blockheap_free(&heap);
    }
}

TEST(BlockHeap, PopsInNonDecreasingKeyOrderWhileInterleaved) {
    BlockHeap heap;
    blockheap_create(&heap, 2);
    std::mt19937 rng(11);
    std::vector<uint32_t> pushed, popped;
    uint32_t last_key = 0;
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 500; i++) {
            // keys at or above the last popped one, as the support check's walk pushes
            uint32_t v = (rng() & 0xFFFFFF00u) | (last_key + rng() % (256 - last_key));
            blockheap_push(&heap, v);
            pushed.push_back(v);
        }
        for (int i = 0; i < 300 && heap.count > 0; i++) {
            uint32_t v = blockheap_pop(&heap);
            ASSERT_GE(blockheap_key(v), last_key);
            last_key = blockheap_key(v);
            popped.push_back(v);
        }
    }
    while (heap.count > 0) {
        uint32_t v = blockheap_pop(&heap);
        ASSERT_GE(blockheap_key(v), last_key);
        last_key = blockheap_key(v);
        popped.push_back(v);
    }
    EXPECT_GE(heap.capacity, 4000);
    std::sort(pushed.begin(), pushed.end());
    std::sort(popped.begin(), popped.end());
    EXPECT_EQ(popped, pushed);
    blockheap_free(&heap);
}

}  // namespace
