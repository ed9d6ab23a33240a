// channel_test.cpp — doubling and halving of the ring, order across wrap-around, threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "core/channel.h"

namespace {

struct Step {
    int amount;        // > 0: put that many, < 0: take that many
    int capacity;      // ring capacity after the step
};

struct SequenceCase {
    const char* name;
    int min_capacity;
    std::vector<Step> steps;
};

const SequenceCase kSequences[] = {
    {"grow to 64, halve to 32 at 16 left, to 16 at 8, never below 16",
     16,
     {{64, 64}, {-47, 64}, {-1, 32}, {-7, 32}, {-1, 16}, {-8, 16}, {5, 16}, {-5, 16}}},
    // 4 elements at head 2 == tail 2: the grow moves the run [2,4) to the end of 8 slots
    {"grow while wrapped", 4, {{3, 4}, {-2, 4}, {3, 4}, {1, 8}, {2, 8}, {-7, 4}}},
    // after the grow the live run is 4..7,0; three takes leave [7],[0]: a wrapped halving
    {"halve a wrapped run", 4, {{5, 8}, {-3, 4}, {2, 4}, {1, 8}, {-5, 4}}},
    // the live run [4,6) lies past the new end 4 when the ring halves: it moves to the start
    {"halve a run past the new end", 4, {{3, 4}, {-3, 4}, {5, 8}, {-1, 8}, {2, 8}, {-4, 4}, {4, 8}, {-6, 4}}},
    {"capacity one", 1, {{1, 1}, {1, 2}, {1, 4}, {-2, 2}, {-1, 1}, {3, 4}, {-3, 1}}},
};

TEST(Channel, CapacityPolicyAndOrderAgainstAReferenceQueue) {
    for (const SequenceCase& c : kSequences) {
        SCOPED_TRACE(c.name);
        Channel channel;
        channel_create(&channel, sizeof(int), c.min_capacity);
        std::deque<int> reference;
        int next = 0;
        for (size_t s = 0; s < c.steps.size(); s++) {
            const Step& step = c.steps[s];
            for (int i = 0; i < step.amount; i++) {
                channel_put(&channel, &next);
                reference.push_back(next++);
            }
            for (int i = 0; i < -step.amount; i++) {
                int got = -1;
                ASSERT_TRUE(channel_try_take(&channel, &got)) << "step " << s;
                ASSERT_EQ(got, reference.front()) << "step " << s;
                reference.pop_front();
                ASSERT_GE(channel.capacity, c.min_capacity);
            }
            EXPECT_EQ(channel.capacity, step.capacity) << "step " << s;
            EXPECT_EQ(channel_count(&channel), int(reference.size()));
        }
        channel_free(&channel);
    }
}

// Larger elements and a long random run: every take must give the oldest element whole, and a
// burst put or taken in one call (across the ring's end, through growing and halving) must
// leave the same queue as the same burst one element at a time.
TEST(Channel, RandomUseKeepsOrderAndBounds) {
    struct Job {
        int id;
        char fill[20];
    };
    Channel channel;
    channel_create(&channel, sizeof(Job), 8);
    std::deque<int> reference;
    std::mt19937 rng(3);
    int next = 0;
    std::vector<Job> batch;
    for (int round = 0; round < 4000; round++) {
        int burst = int(rng() % 40);
        bool put = rng() % 2 == 0 || reference.empty();
        bool whole = rng() % 2 == 0;  // the burst in one call
        if (put && whole) {
            batch.resize(size_t(burst));
            for (Job& job : batch) {
                job.id = next;
                std::memset(job.fill, next & 0x7F, sizeof job.fill);
                reference.push_back(next++);
            }
            channel_put_many(&channel, batch.data(), burst);
        } else if (whole) {
            batch.resize(size_t(burst));
            const int want = std::min(burst, int(reference.size()));
            ASSERT_EQ(channel_take_up_to(&channel, batch.data(), burst), want);
            for (int i = 0; i < want; i++) {
                ASSERT_EQ(batch[size_t(i)].id, reference.front());
                ASSERT_EQ(batch[size_t(i)].fill[19], char(batch[size_t(i)].id & 0x7F));
                reference.pop_front();
            }
        }
        for (int i = 0; i < burst && !whole; i++) {
            if (put) {
                Job job;
                job.id = next;
                std::memset(job.fill, next & 0x7F, sizeof job.fill);
                channel_put(&channel, &job);
                reference.push_back(next++);
            } else if (!reference.empty()) {
                Job job;
                ASSERT_TRUE(channel_try_take(&channel, &job));
                ASSERT_EQ(job.id, reference.front());
                ASSERT_EQ(job.fill[19], char(job.id & 0x7F));
                reference.pop_front();
            }
        }
        ASSERT_EQ(channel.count, int(reference.size()));
        ASSERT_GE(channel.capacity, 8);
        ASSERT_LE(channel.count, channel.capacity);
        // A ring is never left at most a quarter full above twice its minimum: every
        // take re-checks, so draining walks the capacity back down step by step.
        ASSERT_TRUE(channel.capacity / 2 < 8 || channel.capacity / 4 < channel.count)
            << channel.count << "/" << channel.capacity;
    }
    Job job;
    while (!reference.empty()) {
        channel_take(&channel, &job);
        ASSERT_EQ(job.id, reference.front());
        reference.pop_front();
    }
    EXPECT_FALSE(channel_try_take(&channel, &job));
    EXPECT_EQ(channel.capacity, 8);
    channel_free(&channel);
}

TEST(Channel, ProducerAndConsumerThreads) {
    constexpr int kItems = 200000;
    Channel channel;
    channel_create(&channel, sizeof(int), 4);
    std::thread producer([&] {
        for (int i = 0; i < kItems; i++)
            channel_put(&channel, &i);
    });
    int expected = 0;
    for (int i = 0; i < kItems; i++) {
        int got;
        channel_take(&channel, &got);
        if (got != expected)
            break;
        expected++;
    }
    producer.join();
    EXPECT_EQ(expected, kItems);
    EXPECT_EQ(channel_count(&channel), 0);
    EXPECT_EQ(channel.capacity, 4);
    channel_free(&channel);
}

// Several workers on one queue, as the chunk workers are: every job is taken exactly once
// and each producer's jobs reach any one consumer in the order they were put.
TEST(Channel, SeveralProducersAndConsumers) {
    constexpr int kProducers = 2, kConsumers = 3, kPerProducer = 30000;
    struct Item {
        int producer, seq;
    };
    Channel channel;
    channel_create(&channel, sizeof(Item), 16);
    std::vector<std::vector<int>> taken(kProducers * kConsumers);
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; c++) {
        threads.emplace_back([&, c] {
            for (;;) {
                Item item;
                channel_take(&channel, &item);
                if (item.producer < 0)
                    return;
                taken[size_t(c * kProducers + item.producer)].push_back(item.seq);
            }
        });
    }
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; i++) {
                Item item{p, i};
                channel_put(&channel, &item);
            }
        });
    }
    for (std::thread& t : producers)
        t.join();
    for (int c = 0; c < kConsumers; c++) {
        Item stop{-1, 0};
        channel_put(&channel, &stop);
    }
    for (std::thread& t : threads)
        t.join();

    for (int p = 0; p < kProducers; p++) {
        std::vector<int> all;
        for (int c = 0; c < kConsumers; c++) {
            const std::vector<int>& seen = taken[size_t(c * kProducers + p)];
            for (size_t i = 1; i < seen.size(); i++)
                ASSERT_LT(seen[i - 1], seen[i]) << "producer " << p << " consumer " << c;
            all.insert(all.end(), seen.begin(), seen.end());
        }
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all.size(), size_t(kPerProducer));
        for (int i = 0; i < kPerProducer; i++)
            ASSERT_EQ(all[size_t(i)], i);
    }
    channel_free(&channel);
}

}  // namespace
