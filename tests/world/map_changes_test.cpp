// map_changes_test.cpp — the changed-column record: what edits record, order, once per column, the whole map.
#include "world/map_changes.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "world/block_world.h"
#include "world/map.h"

namespace {

using Columns = std::vector<std::pair<int, int>>;

Columns taken(bool* all = nullptr) {
    MapChanges c;
    map_changes_take(&c);
    if (all)
        *all = c.all;
    Columns out;
    for (uint32_t column : c.columns)
        out.emplace_back(map_changes_column_x(column), map_changes_column_y(column));
    return out;
}

TEST(MapChanges, ColumnsAreRecordedOnceInFirstMarkedOrder) {
    struct Case {
        const char* name;
        Columns marks;
        Columns want;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one", {{3, 4}}, {{3, 4}}},
        {"repeats once", {{3, 4}, {5, 6}, {3, 4}, {5, 6}}, {{3, 4}, {5, 6}}},
        {"the map's corners", {{0, 0}, {511, 511}, {511, 0}}, {{0, 0}, {511, 511}, {511, 0}}},
        {"outside is ignored", {{-1, 0}, {512, 3}, {3, 512}, {2, -5}, {7, 7}}, {{7, 7}}},
    };
    for (const Case& c : cases) {
        map_changes_reset();
        for (auto [x, y] : c.marks)
            map_changes_mark_column(x, y);
        bool all = true;
        EXPECT_EQ(taken(&all), c.want) << c.name;
        EXPECT_FALSE(all) << c.name;
        // After the take the same columns are new again.
        for (auto [x, y] : c.marks)
            map_changes_mark_column(x, y);
        EXPECT_EQ(taken(), c.want) << c.name << ", marked again";
    }
}

TEST(MapChanges, TakeReportsWhetherAnythingChangedAndEmptiesTheRecord) {
    map_changes_reset();
    MapChanges c;
    EXPECT_FALSE(map_changes_take(&c));
    map_changes_mark_all();
    EXPECT_TRUE(map_changes_take(&c));
    EXPECT_TRUE(c.all);
    EXPECT_TRUE(c.columns.empty());
    EXPECT_FALSE(map_changes_take(&c));
    EXPECT_FALSE(c.all);
}

// The edits of the map record the columns they touch, in the map frame (x, Z).
TEST(MapChanges, MapEditsRecordTheirColumns) {
    block_world::reset();
    map_changes_reset();
    map_set(10, 20, 30, 0x404040);
    map_set(10, 21, 30, 0x404040);  // same column
    map_set(11, 20, 30, MAP_REMOVE);
    EXPECT_EQ(taken(), (Columns{{10, 30}, {11, 30}}));

    const MapCell cells[] = {{5, 6, 40}, {5, 6, 41}, {7, 6, 40}, {600, 6, 40}};
    map_remove_cells(cells, 4, nullptr);
    EXPECT_EQ(taken(), (Columns{{5, 6}, {7, 6}}));

    bool all = false;
    map_replace(nullptr, 0);
    taken(&all);
    EXPECT_TRUE(all);
    block_world::reset();
}

// Marks from other threads (the support thread's removals) all arrive, each once.
TEST(MapChanges, MarksFromSeveralThreadsAreAllRecorded) {
    map_changes_reset();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; i++)
                map_changes_mark_column(i % 500, t * 2 + i % 2);  // every column twice
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(taken().size(), 4u * 500u);
}

}  // namespace
