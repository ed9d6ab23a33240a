// channel.h — blocking ring queue that hands fixed-size elements from one thread to another.
#pragma once

#include <condition_variable>
#include <mutex>

struct Channel {
    int element_size;
    int min_capacity;  // the capacity given at creation; the ring never shrinks below it
    int capacity;
    int count;
    int tail;  // next index to write
    int head;  // next index to read
    void* data;
    std::mutex lock;
    std::condition_variable cond;
};

// A ring of capacity elements; exhausted memory is fatal.
void channel_create(Channel* channel, int element_size, int capacity);
// Frees the ring; no thread may be using the channel any more.
void channel_free(Channel* channel);

// Copies the element in, doubling the ring when full, and wakes a waiting taker.
void channel_put(Channel* channel, const void* element);
// Copies n elements in, in order, under one lock (one wake-up of every waiting taker): a
// burst of jobs is handed out without the takers fighting the producer for the lock per element.
void channel_put_many(Channel* channel, const void* elements, int n);
// Waits until an element is there, moves it to out, and halves the ring when it has
// drained to a quarter (never below the creation capacity).
void channel_take(Channel* channel, void* out);
// Takes an element only if one is there; false (out untouched) when empty.
bool channel_try_take(Channel* channel, void* out);
// Takes what is there, at most max elements, in order under one lock; returns how many.
int channel_take_up_to(Channel* channel, void* out, int max);
// Elements waiting now. A lone consumer that must not block reads this and then takes
// exactly that many.
int channel_count(Channel* channel);
