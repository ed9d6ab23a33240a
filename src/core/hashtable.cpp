// hashtable.cpp — chained hash table that doubles when full and shrinks back when emptied.
#include "core/hashtable.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

// The integer tables (damage, visited cells) are the hot ones: their hash and compare are
// done inline instead of through the pointers.
bool int_keys(const HashTable* table) {
    return table->hash == hashtable_int_hash && table->equals == hashtable_int_equals;
}

uint32_t load_u32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint32_t hash_of(const HashTable* table, const void* key) {
    return int_keys(table) ? hash_int(load_u32(key)) : table->hash(key, table->key_size);
}

HashNode** chain_of(const HashTable* table, const void* key) {
    return &table->buckets[hash_of(table, key) % uint32_t(table->bucket_count)];
}

// The link in the chain starting at link that points at key's node, or at the chain's end.
HashNode** find_in_chain(const HashTable* table, HashNode** link, const void* key) {
    if (int_keys(table)) {
        uint32_t k = load_u32(key);
        while (*link && load_u32((*link)->key) != k)
            link = &(*link)->next;
    } else {
        while (*link && table->equals((*link)->key, key, table->key_size) != 0)
            link = &(*link)->next;
    }
    return link;
}

// The link that points at key's node, or at the chain's end when there is none.
HashNode** find_link(const HashTable* table, const void* key) {
    return find_in_chain(table, chain_of(table, key), key);
}

// The key and value copies live in the node's own block, after the header, each at an
// address aligned for any type.
constexpr size_t kAlign = alignof(std::max_align_t);

size_t round_up(size_t n) {
    return (n + kAlign - 1) / kAlign * kAlign;
}

size_t node_bytes(const HashTable* table) {
    return round_up(round_up(sizeof(HashNode)) + round_up(size_t(table->key_size)) +
                    (table->value_size > 0 ? size_t(table->value_size) : 1));
}

bool is_reserved(const HashTable* table, const HashNode* node) {
    const char* at = reinterpret_cast<const char*>(node);
    return table->reserved && at >= table->reserved &&
           at < table->reserved + size_t(table->reserved_count) * node_bytes(table);
}

// A reserved node's slot is not reused: the block goes as a whole with the table.
void node_free(const HashTable* table, HashNode* node) {
    if (!is_reserved(table, node))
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
    table->reserved = nullptr;
    table->reserved_used = table->reserved_count = 0;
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
            node_free(table, node);
            node = next;
        }
    }
    std::free(table->buckets);
    std::free(table->reserved);
    table->buckets = nullptr;
    table->reserved = nullptr;
    table->reserved_used = table->reserved_count = 0;
    table->bucket_count = 0;
    table->count = 0;
}

bool hashtable_reserve_nodes(HashTable* table, int count) {
    assert(!table->reserved && count > 0 && "hashtable: nodes reserved twice or none");
    table->reserved = static_cast<char*>(std::malloc(size_t(count) * node_bytes(table)));
    if (!table->reserved)
        return false;
    table->reserved_used = 0;
    table->reserved_count = count;
    return true;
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
            HashNode** chain = &buckets[hash_of(table, node->key) % uint32_t(wanted)];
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

namespace {

// >= rather than ==: after a failed grow the table may hold more than it has buckets, and
// the next put should try again.
void grow_if_full(HashTable* table) {
    if (table->count >= table->bucket_count && table->bucket_count <= INT_MAX / 2)
        hashtable_resize(table, table->bucket_count * 2);  // on failure the chains just get longer
}

// One block per node: header, key copy, value copy, put at the head of chain. A zero-size
// value still gets a distinct non-null address, so a found key reads as non-null.
void* link_new_node(HashTable* table, HashNode** chain, const void* key, const void* value) {
    size_t key_at = round_up(sizeof(HashNode));
    size_t value_at = key_at + round_up(size_t(table->key_size));
    char* block;
    if (table->reserved_used < table->reserved_count)
        block = table->reserved + size_t(table->reserved_used++) * node_bytes(table);
    else
        block = static_cast<char*>(std::malloc(value_at + (table->value_size > 0 ? size_t(table->value_size) : 1)));
    if (!block)
        return nullptr;
    auto* node = reinterpret_cast<HashNode*>(block);
    void* key_copy = block + key_at;
    void* value_copy = block + value_at;
    // Four-byte keys and values (cells, colours) are copied without a call.
    if (table->key_size == 4)
        std::memcpy(key_copy, key, 4);
    else
        std::memcpy(key_copy, key, size_t(table->key_size));
    if (table->value_size == 4)
        std::memcpy(value_copy, value, 4);
    else if (table->value_size > 0)
        std::memcpy(value_copy, value, size_t(table->value_size));
    node->key = key_copy;
    node->value = value_copy;
    node->next = *chain;
    *chain = node;
    table->count++;
    return value_copy;
}

}  // namespace

void* hashtable_put(HashTable* table, const void* key, const void* value) {
    grow_if_full(table);
    HashNode** chain = chain_of(table, key);
    if (HashNode* node = *find_in_chain(table, chain, key)) {
        if (table->value_size > 0)
            std::memcpy(node->value, value, size_t(table->value_size));
        return node->value;
    }
    return link_new_node(table, chain, key, value);
}

void* hashtable_put_new(HashTable* table, const void* key, const void* value) {
    grow_if_full(table);
    return link_new_node(table, chain_of(table, key), key, value);
}

void* hashtable_get(const HashTable* table, const void* key) {
    HashNode* node = *find_link(table, key);
    return node ? node->value : nullptr;
}

bool hashtable_remove(HashTable* table, const void* key) {
    HashNode** link = find_link(table, key);
    HashNode* node = *link;
    if (!node)
        return false;
    *link = node->next;
    node_free(table, node);
    table->count--;
    shrink_if_empty(table);
    return true;
}

void hashtable_walk(HashTable* table, HashVisit visit, void* user) {
    bool removed = false;
    for (int i = 0; i < table->bucket_count; i++) {
        HashNode** link = &table->buckets[i];
        while (*link) {
            HashNode* node = *link;
            if (visit(node->key, node->value, user)) {
                *link = node->next;
                node_free(table, node);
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
