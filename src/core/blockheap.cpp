// blockheap.cpp — the support check's priority queue: sift rules on the low byte only.
#include "core/blockheap.h"

#include <cassert>
#include <climits>
#include <cstdlib>

#include "core/log.h"

void blockheap_create(BlockHeap* heap, int capacity) {
    assert(capacity > 0 && "blockheap: capacity must be positive");
    heap->count = 0;
    heap->capacity = capacity;
    heap->items = static_cast<uint32_t*>(std::malloc(size_t(capacity) * sizeof(uint32_t)));
    if (!heap->items)
        FATAL_ALLOC("blockheap_create");
}

void blockheap_free(BlockHeap* heap) {
    std::free(heap->items);
    heap->items = nullptr;
    heap->count = 0;
    heap->capacity = 0;
}

void blockheap_clear(BlockHeap* heap) {
    heap->count = 0;
}

void blockheap_push(BlockHeap* heap, uint32_t item) {
    if (heap->count >= heap->capacity) {
        assert(heap->capacity <= INT_MAX / 2 && "blockheap: capacity past int range");
        int capacity = heap->capacity * 2;
        auto* items = static_cast<uint32_t*>(std::realloc(heap->items, size_t(capacity) * sizeof(uint32_t)));
        if (!items)
            FATAL_ALLOC("blockheap_push");
        heap->items = items;
        heap->capacity = capacity;
    }
    // Parents move down while strictly larger; an equal key stops the sift.
    int i = heap->count++;
    uint32_t key = blockheap_key(item);
    while (i > 0) {
        int parent = (i - 1) / 2;
        if (key >= blockheap_key(heap->items[parent]))
            break;
        heap->items[i] = heap->items[parent];
        i = parent;
    }
    heap->items[i] = item;
}

uint32_t blockheap_pop(BlockHeap* heap) {
    assert(heap->count > 0 && "blockheap: pop from an empty heap");
    uint32_t top = heap->items[0];
    int count = --heap->count;
    if (count == 0)
        return top;
    uint32_t item = heap->items[count];
    uint32_t key = blockheap_key(item);
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= count)
            break;
        // Of two equal children the left one is taken. A select, not a branch: which child
        // is smaller follows no pattern.
        if (child + 1 < count)
            child += int(blockheap_key(heap->items[child + 1]) < blockheap_key(heap->items[child]));
        if (blockheap_key(heap->items[child]) >= key)
            break;
        heap->items[i] = heap->items[child];
        i = child;
    }
    heap->items[i] = item;
    return top;
}
