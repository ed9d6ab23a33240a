// blockheap.h — binary min-heap of packed block positions, ordered by their low byte.
#pragma once

#include <cstdint>

struct BlockHeap {
    int count;
    int capacity;
    uint32_t* items;
};

// Only the low 8 bits (the packed position's height field) order the heap.
inline uint32_t blockheap_key(uint32_t item) {
    return item & 0xFFu;
}

// Room for capacity items to start with; exhausted memory is fatal.
void blockheap_create(BlockHeap* heap, int capacity);
void blockheap_free(BlockHeap* heap);
// Drops every item, keeping the storage.
void blockheap_clear(BlockHeap* heap);

void blockheap_push(BlockHeap* heap, uint32_t item);
// Removes and returns an item of the smallest key; the heap must not be empty.
uint32_t blockheap_pop(BlockHeap* heap);
