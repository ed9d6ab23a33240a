// hashtable.h — separate-chaining hash table of fixed-size keys and values, copied in.
#pragma once

#include <cstdint>
#include <type_traits>

// One malloc block per node: this header, then the key and value copies it points at.
// Nodes are unlinked and freed only through the table's functions (remove, walk).
struct HashNode {
    HashNode* next;
    void* key;    // own copy, key_size bytes
    void* value;  // own copy, value_size bytes
};

// Returns 0 when the two keys are equal.
typedef int (*HashEquals)(const void* a, const void* b, int key_size);
typedef uint32_t (*HashFunction)(const void* key, int key_size);

struct HashTable {
    int count;
    int bucket_count;
    int key_size, value_size;
    HashEquals equals;
    HashFunction hash;
    HashNode** buckets;
    // Nodes reserved in one block (hashtable_reserve_nodes): handed out in order, given back
    // only with the whole block when the table is freed.
    char* reserved;
    int reserved_used, reserved_count;
};

// Zeroed buckets and the default byte hash; hash and equals may be replaced right after.
// The bucket array is the one allocation here whose failure is fatal.
void hashtable_create(HashTable* table, int key_size, int value_size, int bucket_count);
// Installs the integer hash and equality for tables keyed by one 32-bit value.
void hashtable_use_int_keys(HashTable* table);
void hashtable_free(HashTable* table);
// Room for count nodes in one allocation, used by the puts that follow before they allocate
// nodes one by one: a table filled at once with a known number of keys (a falling cluster's
// cells) saves an allocation per entry. False when the block could not be had (the puts
// then allocate as usual). A table reserves once.
bool hashtable_reserve_nodes(HashTable* table, int count);

// Stores copies of key and value (overwriting the value of an equal key) and returns the
// stored value's address; null when memory ran out, with the table left as it was.
void* hashtable_put(HashTable* table, const void* key, const void* value);
// The same for a key the caller knows is not in the table (a search that keeps its own
// record of what it has seen): no lookup first. A key put twice this way is stored twice.
void* hashtable_put_new(HashTable* table, const void* key, const void* value);
// The stored value for key, or null.
void* hashtable_get(const HashTable* table, const void* key);
// Removes key's entry; true when there was one. An emptied table shrinks to 8 buckets.
bool hashtable_remove(HashTable* table, const void* key);
// Relinks every node into requested buckets (requested > 7), or shrinks a table of more
// than 8 buckets to 8 otherwise. -1 when the new buckets could not be had (table unchanged).
int hashtable_resize(HashTable* table, int requested);

// Visits every entry, buckets in index order, chains from the head. The visitor returns
// true to have the entry removed; an emptied table shrinks as after hashtable_remove. The
// visitor must not put into or remove from the table itself.
typedef bool (*HashVisit)(void* key, void* value, void* user);
void hashtable_walk(HashTable* table, HashVisit visit, void* user);

template <typename F>
inline void hashtable_walk(HashTable* table, F&& visit) {
    hashtable_walk(
        table, [](void* key, void* value, void* user) -> bool { return (*static_cast<std::remove_reference_t<F>*>(user))(key, value); },
        const_cast<void*>(static_cast<const void*>(&visit)));
}

// h = 5381, then h = h * 33 ^ byte for each key byte, the byte sign-extended.
uint32_t hashtable_default_hash(const void* key, int key_size);
int hashtable_default_equals(const void* a, const void* b, int key_size);
// The mixer for 32-bit keys (block positions, packed cells).
uint32_t hashtable_int_hash(const void* key, int key_size);
int hashtable_int_equals(const void* a, const void* b, int key_size);
uint32_t hash_int(uint32_t x);
