// entitylist_test.cpp — swap-with-last removal during a walk, doubling, adds from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "core/entitylist.h"

namespace {

std::vector<int> contents(EntityList* list) {
    std::vector<int> out;
    entitylist_walk(list, [&](void* element) {
        out.push_back(*static_cast<int*>(element));
        return false;
    });
    return out;
}

struct WalkCase {
    std::vector<int> start;
    std::set<int> remove;
    std::vector<int> visited;  // in the order the walk saw them
    std::vector<int> after;
};

const WalkCase kWalks[] = {
    // 1 goes, 5 moves into its slot and waits; 3 goes, 4 moves in and waits
    {{0, 1, 2, 3, 4, 5}, {1, 3}, {0, 1, 2, 3}, {0, 5, 2, 4}},
    // removing everything in one pass leaves the moved-in half for the next pass
    {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2}, {5, 4, 3}},
    // the last element removing itself
    {{7, 8, 9}, {9}, {7, 8, 9}, {7, 8}},
    {{7}, {7}, {7}, {}},
    {{}, {}, {}, {}},
};

TEST(EntityList, RemovalDuringAWalk) {
    for (const WalkCase& c : kWalks) {
        EntityList list;
        entitylist_create(&list, sizeof(int), 2);
        for (int v : c.start)
            entitylist_add(&list, &v);
        std::vector<int> visited;
        entitylist_walk(&list, [&](void* element) {
            int v = *static_cast<int*>(element);
            visited.push_back(v);
            return c.remove.count(v) > 0;
        });
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(contents(&list), c.after);
        EXPECT_EQ(entitylist_count(&list), int(c.after.size()));
        entitylist_free(&list);
    }
}

TEST(EntityList, DoublesAndKeepsOrderOfAdds) {
    EntityList list;
    entitylist_create(&list, sizeof(int), 3);
    for (int i = 0; i < 13; i++)
        entitylist_add(&list, &i);
    EXPECT_EQ(list.capacity, 24);
    std::vector<int> want(13);
    for (int i = 0; i < 13; i++)
        want[size_t(i)] = i;
    EXPECT_EQ(contents(&list), want);
    entitylist_free(&list);
}

// Workers add while the owner walks and removes, as effects spawn during the update.
TEST(EntityList, AddsFromThreadsDuringWalks) {
    constexpr int kThreads = 4, kPerThread = 5000;
    EntityList list;
    entitylist_create(&list, sizeof(int), 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; i++) {
                int v = t * kPerThread + i;
                entitylist_add(&list, &v);
            }
        });
    }
    std::vector<int> removed;
    auto take_odd = [&](void* element) {
        int v = *static_cast<int*>(element);
        if (v % 2 == 1)
            removed.push_back(v);
        return v % 2 == 1;
    };
    for (int pass = 0; pass < 50; pass++)
        entitylist_walk(&list, take_odd);
    for (std::thread& t : threads)
        t.join();
    // Each pass may leave moved-in odd elements behind; passes until none are left.
    auto has_odd = [&] {
        std::vector<int> now = contents(&list);
        return std::any_of(now.begin(), now.end(), [](int v) { return v % 2 == 1; });
    };
    while (has_odd())
        entitylist_walk(&list, take_odd);

    std::vector<int> kept = contents(&list);
    EXPECT_EQ(kept.size() + removed.size(), size_t(kThreads * kPerThread));
    std::vector<int> all = kept;
    all.insert(all.end(), removed.begin(), removed.end());
    std::sort(all.begin(), all.end());
    for (int i = 0; i < kThreads * kPerThread; i++)
        ASSERT_EQ(all[size_t(i)], i);
    entitylist_free(&list);
}

}  // namespace
