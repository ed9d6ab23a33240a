// entitylist.cpp — the shared object arrays: doubling growth, swap-with-last removal.
#include "core/entitylist.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

// Keeps equal-sized elements packed in one heap block, with the live ones in slots 0 to count - 1.
// Adding, counting and walking take the list's mutex, while creating and freeing do not, so no
// other thread may be using the list then. Elements are moved bytewise, so they must be trivially
// copyable.
void entitylist_create(EntityList* list, int element_size, int capacity) {
    assert(element_size > 0 && capacity > 0 && "entitylist: element size and capacity must be positive");
    list->count = 0;
    list->capacity = capacity;
    list->element_size = element_size;
    list->data = std::malloc(size_t(capacity) * size_t(element_size));
    if (!list->data)
        FATAL_ALLOC("entitylist_create");
}

void entitylist_free(EntityList* list) {
    std::free(list->data);
    // free() ignores null, so freeing the list twice does no harm.
    list->data = nullptr;
    list->count = 0;
    list->capacity = 0;
}

void entitylist_add(EntityList* list, const void* element) {
    std::lock_guard<std::mutex> guard(list->lock);
    if (list->count >= list->capacity) {
        assert(list->capacity <= INT_MAX / 2 && "entitylist: capacity past int range");
        int capacity = list->capacity * 2;
        // realloc may move the block, so element pointers obtained earlier are invalid after
        // growth. A full list of 4 grows to 8 and the new element lands in slot 4.
        void* data = std::realloc(list->data, size_t(capacity) * size_t(list->element_size));
        if (!data)
            FATAL_ALLOC("entitylist_add");
        list->data = data;
        list->capacity = capacity;
    }
    std::memcpy(entitylist_get(list, list->count), element, size_t(list->element_size));
    list->count++;
}

int entitylist_count(EntityList* list) {
    std::lock_guard<std::mutex> guard(list->lock);
    return list->count;
}

void entitylist_remove_locked(EntityList* list, int index) {
    assert(index >= 0 && index < list->count && "entitylist: removal index out of range");
    int last = list->count - 1;
    // Removing index 1 of 5 copies slot 4 into slot 1; for the last element, memcpy would have
    // identical source and destination, which is undefined.
    if (index != last)
        std::memcpy(entitylist_get(list, index), entitylist_get(list, last), size_t(list->element_size));
    list->count--;
}

void entitylist_walk(EntityList* list, EntityUpdate update, void* user) {
    // The mutex is not recursive, so update must not call entitylist_count on this list either.
    std::lock_guard<std::mutex> guard(list->lock);
    // count is reread each pass, so removals shorten the walk.
    for (int i = 0; i < list->count; i++) {
        if (update(entitylist_get(list, i), user))
            entitylist_remove_locked(list, i);
    }
}
