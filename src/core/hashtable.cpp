// hashtable.cpp — chained hash table that doubles when full and shrinks back when emptied.
#include "core/hashtable.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

HashNode** chain_of(const HashTable* table, const void* key) {
    uint32_t h = table->hash(key, table->key_size);
    return &table->buckets[h % uint32_t(table->bucket_count)];
}

void node_free(HashNode* node) {
    std::free(node->key);
    std::free(node->value);
    std::free(node);
}

// After the last entry went: back to the small bucket array. A failed shrink only keeps
// the larger array, which still works.
void shrink_if_empty(HashTable* table) {
    if (table->count == 0)
        hashtable_resize(table, 0);
}

}  // namespace

uint32_t hash_int(uint32_t x) {
    x ^= x >> 16;
    x *= 0x45D9F3Bu;
    x ^= x >> 16;
    x *= 0x45D9F3Bu;
    x ^= x >> 16;
    return x;
}

uint32_t hashtable_default_hash(const void* key, int key_size) {
    const signed char* bytes = static_cast<const signed char*>(key);
    uint32_t h = 5381;
    for (int i = 0; i < key_size; i++)
        h = (h * 33) ^ uint32_t(int32_t(bytes[i]));
    return h;
}

int hashtable_default_equals(const void* a, const void* b, int key_size) {
    return std::memcmp(a, b, size_t(key_size)) != 0;
}

uint32_t hashtable_int_hash(const void* key, int key_size) {
    assert(key_size == 4 && "hashtable: integer hash on a key that is not 4 bytes");
    (void)key_size;
    uint32_t x;
    std::memcpy(&x, key, 4);
    return hash_int(x);
}

int hashtable_int_equals(const void* a, const void* b, int key_size) {
    assert(key_size == 4 && "hashtable: integer equality on a key that is not 4 bytes");
    (void)key_size;
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x != y;
}

void hashtable_create(HashTable* table, int key_size, int value_size, int bucket_count) {
    assert(key_size > 0 && value_size >= 0 && "hashtable: bad key or value size");
    assert(bucket_count > 0 && "hashtable: needs at least one bucket");
    table->count = 0;
    table->bucket_count = bucket_count;
    table->key_size = key_size;
    table->value_size = value_size;
    table->equals = hashtable_default_equals;
    table->hash = hashtable_default_hash;
    table->buckets = static_cast<HashNode**>(std::calloc(size_t(bucket_count), sizeof(HashNode*)));
    if (!table->buckets)
        FATAL_ALLOC("hashtable_create");
}

void hashtable_use_int_keys(HashTable* table) {
    assert(table->key_size == 4 && "hashtable: integer keys need a 4-byte key size");
    table->hash = hashtable_int_hash;
    table->equals = hashtable_int_equals;
}

void hashtable_free(HashTable* table) {
    for (int i = 0; i < table->bucket_count; i++) {
        HashNode* node = table->buckets[i];
        while (node) {
            HashNode* next = node->next;
            node_free(node);
            node = next;
        }
    }
    std::free(table->buckets);
    table->buckets = nullptr;
    table->bucket_count = 0;
    table->count = 0;
}

int hashtable_resize(HashTable* table, int requested) {
    int wanted;
    if (requested > 7)
        wanted = requested;
    else if (table->bucket_count > 8)
        wanted = 8;
    else
        return 0;

    HashNode** buckets = static_cast<HashNode**>(std::calloc(size_t(wanted), sizeof(HashNode*)));
    if (!buckets)
        return -1;
    for (int i = 0; i < table->bucket_count; i++) {
        HashNode* node = table->buckets[i];
        while (node) {
            HashNode* next = node->next;
            uint32_t h = table->hash(node->key, table->key_size);
            HashNode** chain = &buckets[h % uint32_t(wanted)];
            node->next = *chain;
            *chain = node;
            node = next;
        }
    }
    std::free(table->buckets);
    table->buckets = buckets;
    table->bucket_count = wanted;
    return 0;
}

void* hashtable_put(HashTable* table, const void* key, const void* value) {
    // >= rather than ==: after a failed grow the table may hold more than it has buckets,
    // and the next put should try again.
    if (table->count >= table->bucket_count && table->bucket_count <= INT_MAX / 2)
        hashtable_resize(table, table->bucket_count * 2);  // on failure the chains just get longer

    HashNode** chain = chain_of(table, key);
    for (HashNode* node = *chain; node; node = node->next) {
        if (table->equals(node->key, key, table->key_size) == 0) {
            if (table->value_size > 0)
                std::memcpy(node->value, value, size_t(table->value_size));
            return node->value;
        }
    }

    HashNode* node = static_cast<HashNode*>(std::malloc(sizeof(HashNode)));
    void* key_copy = std::malloc(size_t(table->key_size));
    // A zero-size value still gets its own non-null block, so a found key reads as non-null.
    void* value_copy = std::malloc(table->value_size > 0 ? size_t(table->value_size) : 1);
    if (!node || !key_copy || !value_copy) {
        std::free(node);
        std::free(key_copy);
        std::free(value_copy);
        return nullptr;
    }
    std::memcpy(key_copy, key, size_t(table->key_size));
    if (table->value_size > 0)
        std::memcpy(value_copy, value, size_t(table->value_size));
    node->key = key_copy;
    node->value = value_copy;
    node->next = *chain;
    *chain = node;
    table->count++;
    return value_copy;
}

void* hashtable_get(const HashTable* table, const void* key) {
    for (HashNode* node = *chain_of(table, key); node; node = node->next) {
        if (table->equals(node->key, key, table->key_size) == 0)
            return node->value;
    }
    return nullptr;
}

bool hashtable_remove(HashTable* table, const void* key) {
    for (HashNode** link = chain_of(table, key); *link; link = &(*link)->next) {
        HashNode* node = *link;
        if (table->equals(node->key, key, table->key_size) == 0) {
            *link = node->next;
            node_free(node);
            table->count--;
            shrink_if_empty(table);
            return true;
        }
    }
    return false;
}

void hashtable_walk(HashTable* table, HashVisit visit, void* user) {
    bool removed = false;
    for (int i = 0; i < table->bucket_count; i++) {
        HashNode** link = &table->buckets[i];
        while (*link) {
            HashNode* node = *link;
            if (visit(node->key, node->value, user)) {
                *link = node->next;
                node_free(node);
                table->count--;
                removed = true;
            } else {
                link = &node->next;
            }
        }
    }
    if (removed)
        shrink_if_empty(table);
}
