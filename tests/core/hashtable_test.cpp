// hashtable_test.cpp — grow and shrink thresholds, replacement, removal during a walk, the hashes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <unordered_map>

#include "core/hashtable.h"

namespace {

// Drives the hash table through its public calls and checks the bucket count next to the contents,
// since growing and shrinking must never lose or duplicate an entry. Most tests use 4-byte integer
// keys with the integer hash, set right after creation and before the first put; the random test
// keeps the default byte hash with a wider key. Values are read back through the pointers the
// table returns, and each test frees its table at the end.
HashTable int_table(int bucket_count) {
    HashTable table;
    hashtable_create(&table, 4, 4, bucket_count);
    hashtable_use_int_keys(&table);
    return table;
}

// A failed EXPECT_NE does not stop the test, so the null check below is still needed; a missing
// key then reads as 0.
uint32_t get_u32(const HashTable* table, uint32_t key) {
    void* value = hashtable_get(table, &key);
    EXPECT_NE(value, nullptr) << "key " << key;
    uint32_t v = 0;
    if (value)
        std::memcpy(&v, value, 4);
    return v;
}

TEST(HashTable, GrowsAtTheSeventeenthKeyAndShrinksToEightWhenEmptied) {
    HashTable table = int_table(16);
    for (uint32_t k = 0; k < 16; k++) {
        uint32_t v = k * 10;
        ASSERT_NE(hashtable_put(&table, &k, &v), nullptr);
    }
    EXPECT_EQ(table.count, 16);
    EXPECT_EQ(table.bucket_count, 16);

    // 16 keys in 16 buckets do not grow the table; the 17th pushes the count past the bucket
    // count, which doubles to 32.
    uint32_t k17 = 16, v17 = 160;
    hashtable_put(&table, &k17, &v17);
    EXPECT_EQ(table.bucket_count, 32);
    EXPECT_EQ(table.count, 17);
    for (uint32_t k = 0; k < 17; k++)
        EXPECT_EQ(get_u32(&table, k), k * 10);

    // Down to a single entry the table keeps its 32 buckets; shrinking waits for the count to
    // reach 0.
    for (uint32_t k = 0; k < 16; k++) {
        ASSERT_TRUE(hashtable_remove(&table, &k));
        EXPECT_EQ(table.bucket_count, 32) << "only the last removal shrinks";
    }
    EXPECT_TRUE(hashtable_remove(&table, &k17));
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.bucket_count, 8);
    EXPECT_EQ(hashtable_get(&table, &k17), nullptr);
    hashtable_free(&table);
}

// Inserting keys known to be new follows the same growth rule and the entries read back.
TEST(HashTable, PutNewGrowsLikePutAndReadsBack) {
    HashTable table = int_table(16);
    for (uint32_t k = 0; k < 300; k++) {
        uint32_t v = k ^ 0x5A5A;
        ASSERT_NE(hashtable_put_new(&table, &k, &v), nullptr);
        if (k == 15) {
            EXPECT_EQ(table.bucket_count, 16);
        }
        if (k == 16) {
            EXPECT_EQ(table.bucket_count, 32) << "the 17th key grows the table";
        }
    }
    EXPECT_EQ(table.count, 300);
    // Doubling from 16 happens at keys 17, 33, 65, 129 and 257, so 300 keys end at 512 buckets.
    EXPECT_EQ(table.bucket_count, 512);
    for (uint32_t k = 0; k < 300; k++)
        EXPECT_EQ(get_u32(&table, k), k ^ 0x5A5A);
    hashtable_free(&table);
}

TEST(HashTable, PuttingAnExistingKeyReplacesTheValue) {
    HashTable table = int_table(16);
    uint32_t key = 0x00500703, first = 1, second = 2, missing = 7;
    void* stored = hashtable_put(&table, &key, &first);
    // Replacing writes into the existing entry: the same address comes back, so a pointer kept
    // from the first put now reads 2.
    EXPECT_EQ(hashtable_put(&table, &key, &second), stored);
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(get_u32(&table, key), 2u);
    EXPECT_EQ(hashtable_get(&table, &missing), nullptr);
    EXPECT_FALSE(hashtable_remove(&table, &missing));
    EXPECT_EQ(table.count, 1);
    hashtable_free(&table);
}

struct ResizeCase {
    int buckets_before, requested, buckets_after;
};
// The last row asks for 100 buckets and gets exactly that, so a bucket count need not be a power
// of two.
const ResizeCase kResizes[] = {
    {16, 0, 8},    // more than 8: shrink to 8
    {64, 7, 8},    // 7 or less counts as a shrink request
    {8, 0, 8},     // 8 or fewer is left alone
    {4, 3, 4},
    {4, 8, 8},     // 8 is a size of its own
    {16, 100, 100},
};

TEST(HashTable, ResizeRuleAndEntriesSurviveIt) {
    for (const ResizeCase& c : kResizes) {
        SCOPED_TRACE(testing::Message() << c.buckets_before << " -> " << c.requested);
        HashTable table = int_table(c.buckets_before);
        for (uint32_t k = 0; k < 3; k++)
            hashtable_put(&table, &k, &k);
        // The result is 0 even where the request changes nothing, as for 4 buckets asked to become
        // 3.
        EXPECT_EQ(hashtable_resize(&table, c.requested), 0);
        EXPECT_EQ(table.bucket_count, c.buckets_after);
        EXPECT_EQ(table.count, 3);
        for (uint32_t k = 0; k < 3; k++)
            EXPECT_EQ(get_u32(&table, k), k);
        hashtable_free(&table);
    }
}

// Expected values worked out by hand from the mixer (x ^= x >> 16; x *= 0x45D9F3B; twice; x ^= x >> 16).
TEST(HashTable, IntegerHashKnownValues) {
    const struct {
        uint32_t in, out;
    } kValues[] = {
        {0, 0},
        {1, 0x31251BA7},
        {2, 0x66A79298},
        {0x100, 0x583C3F99},
        {0x12345678, 0x055CCACE},
        {0xFFFFFFFF, 0x2028884F},
    };
    for (const auto& v : kValues) {
        EXPECT_EQ(hash_int(v.in), v.out) << std::hex << v.in;
        EXPECT_EQ(hashtable_int_hash(&v.in, 4), v.out);
    }
}

TEST(HashTable, ByteHashSignExtendsBytes) {
    // Each step multiplies by 33 and XORs in the byte, starting at 5381. For "a": 5381 * 33 =
    // 177573, ^ 97 = 177604; for "ab" that goes on as 177604 * 33 = 5860932, ^ 98 = 0x596E26.
    const struct {
        const char* bytes;
        int size;
        uint32_t out;
    } kValues[] = {
        {"", 0, 5381},
        {"a", 1, 177604},
        {"ab", 2, 0x596E26},
        {"\xff", 1, 0xFFFD4A5A},  // (5381 * 33) ^ 0xFFFFFFFF, not ^ 0xFF
        {"\x80\x01", 2, 0xFFA68EC4},
        {"hello", 5, 0x0A9CEDE7},
    };
    for (const auto& v : kValues) {
        EXPECT_EQ(hashtable_default_hash(v.bytes, v.size), v.out) << v.bytes;
    }
}

// Three ints sit without padding, which matters because the default hash reads the raw bytes of
// the key.
struct Cell {
    int x, y, z;
};

// A wider key on the default hash, driven by random puts and removals next to a reference map.
// Also with nodes reserved in one block: removed reserved nodes must not be freed one by one,
// and puts past the block allocate singly again (ASan catches either fault).
TEST(HashTable, MatchesAReferenceMapUnderRandomUse) {
  for (int reserve : {0, 300}) {
    SCOPED_TRACE(reserve);
    HashTable table;
    hashtable_create(&table, sizeof(Cell), sizeof(int), 8);
    if (reserve) {
        ASSERT_TRUE(hashtable_reserve_nodes(&table, reserve));
    }
    std::unordered_map<int, int> reference;  // key: x (y and z derived from it)
    // The fixed seed repeats the same steps on every run and for both reserve values, so a failure
    // can be reproduced.
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; step++) {
        int x = int(rng() % 600);
        Cell key{x, -x, x * 3};
        // Two steps in three put, so a key is present about two thirds of the time: some 400 of
        // 600 entries, well past the 300 reserved nodes.
        if (rng() % 3 != 0) {
            int value = int(rng());
            ASSERT_NE(hashtable_put(&table, &key, &value), nullptr);
            reference[x] = value;
        } else {
            // erase returns 1 only if the key was there, so this checks removals that hit as well
            // as those that miss.
            EXPECT_EQ(hashtable_remove(&table, &key), reference.erase(x) == 1);
        }
        ASSERT_EQ(table.count, int(reference.size()));
        ASSERT_GE(table.bucket_count, 8);
    }
    // Covers the whole key range, so keys that must be absent are checked along with those
    // present.
    for (int x = 0; x < 600; x++) {
        Cell key{x, -x, x * 3};
        auto* value = static_cast<int*>(hashtable_get(&table, &key));
        auto it = reference.find(x);
        ASSERT_EQ(value != nullptr, it != reference.end()) << x;
        if (value) {
            EXPECT_EQ(*value, it->second);
        }
    }
    // Removes the entries with even values, so that the free below meets a table thinned out by a
    // walk.
    hashtable_walk(&table, [](void*, void* value) { return *static_cast<int*>(value) % 2 == 0; });
    hashtable_free(&table);
  }
}

TEST(HashTable, WalkVisitsEachEntryAndRemovesOnRequest) {
    HashTable table = int_table(16);
    for (uint32_t k = 0; k < 100; k++)
        hashtable_put(&table, &k, &k);
    // 100 keys double the table at the 17th, 33rd and 65th key: 16, 32, 64, 128.
    ASSERT_EQ(table.bucket_count, 128);

    uint64_t seen = 0;
    int visits = 0;
    // Returning true removes the entry being visited. The visit count and the key sum together
    // would show an entry skipped or seen twice because of a removal.
    hashtable_walk(&table, [&](void* key, void*) {
        uint32_t k;
        std::memcpy(&k, key, 4);
        seen += k;
        visits++;
        return k % 2 == 0;
    });
    EXPECT_EQ(visits, 100);
    EXPECT_EQ(seen, 99u * 100u / 2u);
    EXPECT_EQ(table.count, 50);
    for (uint32_t k = 0; k < 100; k++)
        EXPECT_EQ(hashtable_get(&table, &k) != nullptr, k % 2 == 1) << k;

    // Emptying through a walk ends at 8 buckets, just as removing the last key by hashtable_remove
    // does.
    hashtable_walk(&table, [](void*, void*) { return true; });
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.bucket_count, 8);
    hashtable_free(&table);
}

TEST(HashTable, ZeroSizeValuesMakeASet) {
    HashTable visited;
    hashtable_create(&visited, 4, 0, 16);
    hashtable_use_int_keys(&visited);
    uint32_t cell = 42, other = 43;
    // With a value size of 0 there is nothing to copy, so null is accepted as the value; a
    // non-null result still means the key is stored.
    EXPECT_NE(hashtable_put(&visited, &cell, nullptr), nullptr);
    EXPECT_NE(hashtable_get(&visited, &cell), nullptr);
    EXPECT_EQ(hashtable_get(&visited, &other), nullptr);
    hashtable_free(&visited);
}

}  // namespace
