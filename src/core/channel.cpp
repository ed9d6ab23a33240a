// channel.cpp — the ring queue between the main thread and the worker threads.
#include "core/channel.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

char* slot(const Channel* channel, int index) {
    return static_cast<char*>(channel->data) + size_t(index) * size_t(channel->element_size);
}

// Jobs and cells are a few words: fixed sizes let the compiler copy them inline.
void copy_element(void* to, const void* from, int size) {
    switch (size) {
    case 4: std::memcpy(to, from, 4); break;
    case 8: std::memcpy(to, from, 8); break;
    case 12: std::memcpy(to, from, 12); break;
    case 16: std::memcpy(to, from, 16); break;
    default: std::memcpy(to, from, size_t(size)); break;
    }
}

// Called with the lock held; the elements keep their ring order (a wrapped run from head
// to the old end moves to the new end).
void grow(Channel* channel) {
    assert(channel->capacity <= INT_MAX / 2 && "channel: capacity past int range");
    int old_capacity = channel->capacity;
    int capacity = old_capacity * 2;
    void* data = std::realloc(channel->data, size_t(capacity) * size_t(channel->element_size));
    if (!data)
        FATAL_ALLOC("channel_put");
    channel->data = data;
    channel->capacity = capacity;
    if (channel->count > 0 && channel->head >= channel->tail) {
        // The run from head to the old end goes to the end of the new storage, so the
        // elements before tail follow it in ring order.
        int moved = old_capacity - channel->head;
        std::memcpy(slot(channel, capacity - moved), slot(channel, channel->head),
                    size_t(moved) * size_t(channel->element_size));
        channel->head = capacity - moved;
    }
}

// Called with the lock held after a take.
void shrink_if_sparse(Channel* channel) {
    if (channel->capacity / 2 < channel->min_capacity || channel->capacity / 4 < channel->count)
        return;
    int capacity = channel->capacity / 2;
    int count = channel->count;
    size_t size = size_t(channel->element_size);
    if (count > 0) {
        if (channel->head + count <= channel->capacity) {
            // One contiguous run; if any of it lies past the new end, it moves to the start.
            if (channel->head + count > capacity) {
                std::memmove(slot(channel, 0), slot(channel, channel->head), size_t(count) * size);
                channel->head = 0;
                channel->tail = count;
            }
        } else {
            // Wrapped: the part from head to the end moves down to end at the new end; the
            // part before tail (fewer than count elements) is already inside.
            int upper = channel->capacity - channel->head;
            std::memmove(slot(channel, capacity - upper), slot(channel, channel->head), size_t(upper) * size);
            channel->head = capacity - upper;
        }
    }
    // Shrinking realloc hardly fails; if it does, the larger block still holds the ring.
    void* data = std::realloc(channel->data, size_t(capacity) * size);
    if (data)
        channel->data = data;
    channel->capacity = capacity;
    channel->head %= capacity;
    channel->tail %= capacity;
}

void take_locked(Channel* channel, void* out) {
    copy_element(out, slot(channel, channel->head), channel->element_size);
    channel->count--;
    if (++channel->head == channel->capacity)
        channel->head = 0;
    shrink_if_sparse(channel);
}

}  // namespace

void channel_create(Channel* channel, int element_size, int capacity) {
    assert(element_size > 0 && capacity > 0 && "channel: element size and capacity must be positive");
    channel->element_size = element_size;
    channel->min_capacity = capacity;
    channel->capacity = capacity;
    channel->count = 0;
    channel->tail = 0;
    channel->head = 0;
    channel->data = std::malloc(size_t(capacity) * size_t(element_size));
    if (!channel->data)
        FATAL_ALLOC("channel_create");
}

void channel_free(Channel* channel) {
    std::free(channel->data);
    channel->data = nullptr;
    channel->capacity = 0;
    channel->count = 0;
}

void channel_put(Channel* channel, const void* element) {
    {
        std::lock_guard<std::mutex> guard(channel->lock);
        if (channel->count >= channel->capacity)
            grow(channel);
        copy_element(slot(channel, channel->tail), element, channel->element_size);
        channel->count++;
        if (++channel->tail == channel->capacity)  // a compare, not a division, per element
            channel->tail = 0;
    }
    channel->cond.notify_one();
}

void channel_put_many(Channel* channel, const void* elements, int n) {
    assert(n >= 0 && "channel: negative element count");
    if (n == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(channel->lock);
        while (channel->capacity - channel->count < n)
            grow(channel);
        const char* from = static_cast<const char*>(elements);
        const size_t size = size_t(channel->element_size);
        // At most two runs: up to the end of the ring, then from its start.
        const int first = std::min(n, channel->capacity - channel->tail);
        std::memcpy(slot(channel, channel->tail), from, size_t(first) * size);
        std::memcpy(slot(channel, 0), from + size_t(first) * size, size_t(n - first) * size);
        channel->count += n;
        channel->tail = (channel->tail + n) % channel->capacity;
    }
    channel->cond.notify_all();
}

void channel_take(Channel* channel, void* out) {
    {
        std::unique_lock<std::mutex> guard(channel->lock);
        channel->cond.wait(guard, [channel] { return channel->count > 0; });
        take_locked(channel, out);
    }
    // Passes the wake-up on: another taker may be waiting for what is left.
    channel->cond.notify_one();
}

bool channel_try_take(Channel* channel, void* out) {
    {
        std::lock_guard<std::mutex> guard(channel->lock);
        if (channel->count == 0)
            return false;
        take_locked(channel, out);
    }
    channel->cond.notify_one();
    return true;
}

int channel_take_up_to(Channel* channel, void* out, int max) {
    int n = 0;
    {
        std::lock_guard<std::mutex> guard(channel->lock);
        char* to = static_cast<char*>(out);
        // One element at a time: the ring halves as it drains, exactly as with single takes.
        while (n < max && channel->count > 0) {
            take_locked(channel, to + size_t(n) * size_t(channel->element_size));
            n++;
        }
    }
    if (n > 0)
        channel->cond.notify_one();
    return n;
}

int channel_count(Channel* channel) {
    std::lock_guard<std::mutex> guard(channel->lock);
    return channel->count;
}
