// channel_bench.cpp — ring queue put/take on one thread and across two, against a deque under a mutex.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/channel.h"

namespace {

// About the size of a chunk job or a removed-cell record.
struct Job {
    int x, y, z, kind;
};

// The obvious queue built from the standard library, with the same hand-over protocol.
struct DequeQueue {
    std::mutex lock;
    std::condition_variable cond;
    std::deque<Job> items;

    void put(const Job& job) {
        {
            std::lock_guard<std::mutex> guard(lock);
            items.push_back(job);
        }
        cond.notify_one();
    }
    Job take() {
        Job job;
        {
            std::unique_lock<std::mutex> guard(lock);
            cond.wait(guard, [this] { return !items.empty(); });
            job = items.front();
            items.pop_front();
        }
        cond.notify_one();
        return job;
    }
};

void per_item(benchmark::State& state, int items) {
    state.counters["per_item"] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A burst of batch puts, then as many takes: the ring grows to the batch and shrinks back.
void BM_ChannelBurst(benchmark::State& state) {
    int batch = int(state.range(0));
    Channel channel;
    channel_create(&channel, sizeof(Job), 16);
    for (auto _ : state) {
        for (int i = 0; i < batch; i++) {
            Job job{i, 0, i, 1};
            channel_put(&channel, &job);
        }
        int sum = 0;
        for (int i = 0; i < batch; i++) {
            Job job;
            channel_take(&channel, &job);
            sum += job.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    channel_free(&channel);
    per_item(state, 2 * batch);
}

void BM_DequeBurst(benchmark::State& state) {
    int batch = int(state.range(0));
    DequeQueue queue;
    for (auto _ : state) {
        for (int i = 0; i < batch; i++)
            queue.put(Job{i, 0, i, 1});
        int sum = 0;
        for (int i = 0; i < batch; i++)
            sum += queue.take().x;
        benchmark::DoNotOptimize(sum);
    }
    per_item(state, 2 * batch);
}

constexpr int kStreamItems = 20000;

// One producer thread feeding the benchmark thread, as the main thread feeds a worker.
void BM_ChannelProducerConsumer(benchmark::State& state) {
    Channel channel;
    channel_create(&channel, sizeof(Job), 16);
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kStreamItems; i++) {
                Job job{i, 0, i, 1};
                channel_put(&channel, &job);
            }
        });
        int sum = 0;
        for (int i = 0; i < kStreamItems; i++) {
            Job job;
            channel_take(&channel, &job);
            sum += job.x;
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    channel_free(&channel);
    per_item(state, kStreamItems);
}

void BM_DequeProducerConsumer(benchmark::State& state) {
    DequeQueue queue;
    for (auto _ : state) {
        std::thread producer([&] {
            for (int i = 0; i < kStreamItems; i++)
                queue.put(Job{i, 0, i, 1});
        });
        int sum = 0;
        for (int i = 0; i < kStreamItems; i++)
            sum += queue.take().x;
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    per_item(state, kStreamItems);
}

BENCHMARK(BM_ChannelBurst)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(BM_DequeBurst)->Arg(1)->Arg(64)->Arg(4096);
BENCHMARK(BM_ChannelProducerConsumer)->UseRealTime();
BENCHMARK(BM_DequeProducerConsumer)->UseRealTime();

}  // namespace
