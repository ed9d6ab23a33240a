// list.h — growable array of fixed-size elements, growing in steps of 64 elements.
#pragma once

#include <cstddef>

struct List {
    void* data;
    int count;
    int element_size;
    int capacity_bytes;
};

void list_create(List* list, int element_size);
// Copies the element to the end and returns the new element's address.
void* list_add(List* list, const void* element);
// Back to 64 elements of storage and no elements in use.
void list_clear(List* list);
void list_free(List* list);
void list_sort(List* list, int (*compare)(const void*, const void*));

inline void* list_get(const List* list, int index) {
    return static_cast<char*>(list->data) + size_t(index) * size_t(list->element_size);
}

template <typename T>
inline T* list_at(const List* list, int index) {
    return static_cast<T*>(list_get(list, index));
}
