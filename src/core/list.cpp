// list.cpp — growable array with the fixed 64-element growth step.
#include "core/list.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

// Elements sit in one reallocated block, addressed by index, with capacity kept in bytes; creation
// allocates nothing, so the first add obtains the storage, and any add that grows may move the
// block and invalidate addresses returned earlier.
void list_create(List* list, int element_size) {
    assert(element_size > 0 && "list: element size must be positive");
    list->data = nullptr;
    list->count = 0;
    list->element_size = element_size;
    list->capacity_bytes = 0;
}

void* list_add(List* list, const void* element) {
    if (list->capacity_bytes < list->element_size * (list->count + 1)) {
        // With 12-byte elements the capacity goes 0, 768, 1536, so the 1st, 65th and 129th adds
        // reallocate.
        long long wanted = (long long)list->capacity_bytes + 64LL * list->element_size;
        assert(wanted <= INT_MAX && "list: storage past the int byte count");
        int grown = int(wanted);
        void* data = std::realloc(list->data, size_t(grown));
        if (!data)
            FATAL_ALLOC("list_add");
        list->data = data;
        list->capacity_bytes = grown;
    }
    void* slot = list_get(list, list->count);
    // A null element appends a zero-filled one, for the caller to fill through the returned
    // address.
    if (element)
        std::memcpy(slot, element, size_t(list->element_size));
    else
        std::memset(slot, 0, size_t(list->element_size));
    list->count++;
    return slot;
}

void list_clear(List* list) {
    // On failure the old block and its capacity stay valid, and only the count resets.
    void* data = std::realloc(list->data, size_t(64) * size_t(list->element_size));
    if (data) {
        list->data = data;
        list->capacity_bytes = 64 * list->element_size;
    }
    list->count = 0;
}

void list_free(List* list) {
    std::free(list->data);
    list->data = nullptr;
    list->count = 0;
    list->capacity_bytes = 0;
}

void list_sort(List* list, int (*compare)(const void*, const void*)) {
    // Equal elements may end in any order, since qsort is not stable.
    if (list->count > 1)
        std::qsort(list->data, size_t(list->count), size_t(list->element_size), compare);
}
