// entitylist.h — mutex-guarded array of simulated objects (grenades, particles, tracers, ...).
#pragma once

#include <mutex>
#include <type_traits>

struct EntityList {
    void* data;
    int count;
    int capacity;
    int element_size;
    std::mutex lock;
};

// Room for capacity elements to start with; exhausted memory is fatal.
void entitylist_create(EntityList* list, int element_size, int capacity);
void entitylist_free(EntityList* list);

// Copies the element to the end, doubling the storage when full. Safe from any thread, but
// not from inside a walk of the same list (the lock is held there).
void entitylist_add(EntityList* list, const void* element);
// Elements now, read under the lock.
int entitylist_count(EntityList* list);

// Under the lock for the whole walk, calls update on each element from the first. When it
// returns true the element is removed: the last element is copied into its slot and the
// walk goes on with the next slot, so the moved element waits for the next walk.
typedef bool (*EntityUpdate)(void* element, void* user);
void entitylist_walk(EntityList* list, EntityUpdate update, void* user);

template <typename F>
inline void entitylist_walk(EntityList* list, F&& update) {
    entitylist_walk(
        list, [](void* element, void* user) -> bool { return (*static_cast<std::remove_reference_t<F>*>(user))(element); },
        const_cast<void*>(static_cast<const void*>(&update)));
}

// For owners that walk by hand while holding list->lock: removes element index by moving
// the last element into its slot.
void entitylist_remove_locked(EntityList* list, int index);

inline void* entitylist_get(const EntityList* list, int index) {
    return static_cast<char*>(list->data) + size_t(index) * size_t(list->element_size);
}
