// list_test.cpp — growth in 64-element steps, clear back to 64, element copies and sorting.
#include <gtest/gtest.h>

#include <cstring>

#include "core/list.h"

namespace {

// Checks a list that copies its elements into one growing block, with capacity counted in bytes.
// The large element makes growth steps easy to tell apart and shows whether whole elements are
// copied. Clearing resets the block to one step of 64 elements, while only list_free ends its use.
struct Item88 {
    int id;
    char payload[84];
};
// The byte counts below rest on this size: one step is 64 * 88 = 5632 bytes.
static_assert(sizeof(Item88) == 88);

TEST(List, GrowsBySixtyFourElementsAndKeepsContents) {
    List list;
    list_create(&list, sizeof(Item88));
    EXPECT_EQ(list.data, nullptr);
    EXPECT_EQ(list.capacity_bytes, 0);

    for (int i = 0; i < 64; i++) {
        Item88 item{};
        item.id = i;
        std::memset(item.payload, i, sizeof item.payload);
        Item88* stored = static_cast<Item88*>(list_add(&list, &item));
        EXPECT_EQ(stored, list_at<Item88>(&list, i));
    }
    EXPECT_EQ(list.capacity_bytes, 5632);

    Item88 item65{};
    item65.id = 64;
    list_add(&list, &item65);
    EXPECT_EQ(list.capacity_bytes, 11264);
    EXPECT_EQ(list.count, 65);
    for (int i = 0; i < 65; i++) {
        const Item88* item = list_at<Item88>(&list, i);
        ASSERT_EQ(item->id, i);
        // The last payload byte shows that elements survive the move to the bigger block in full,
        // not just their ids.
        ASSERT_EQ(item->payload[83], i < 64 ? char(i) : 0);
    }

    for (int i = 0; i < 100; i++)
        list_add(&list, &item65);
    EXPECT_EQ(list.capacity_bytes, 3 * 5632);  // 165 elements: three steps
    list_clear(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.capacity_bytes, 5632);
    list_add(&list, &item65);
    EXPECT_EQ(list_at<Item88>(&list, 0)->id, 64);
    list_free(&list);
}

TEST(List, ClearOfANeverUsedListAllocatesSixtyFour) {
    List list;
    list_create(&list, 4);
    // Clearing sets the capacity to one step even from 0: 64 * 4 = 256 bytes.
    list_clear(&list);
    EXPECT_EQ(list.capacity_bytes, 256);
    EXPECT_EQ(list.count, 0);
    list_free(&list);
}

TEST(List, SortsInPlace) {
    List list;
    list_create(&list, sizeof(int));
    for (int v : {5, -1, 3, 3, 0})
        list_add(&list, &v);
    // The difference cannot overflow with values this small; the repeated 3 covers equal elements.
    list_sort(&list, [](const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    const int want[] = {-1, 0, 3, 3, 5};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(*list_at<int>(&list, i), want[i]);
    list_free(&list);
}

}  // namespace
