// parse_job.h — a document from the network parsed on a worker thread of its own, so that the
// frame goes on while a large or deeply built body is read; the main thread takes the result.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

template <typename Result>
struct ParseJob {
    std::string text;  // the worker's copy of the document
    std::mutex lock;
    bool done = false;       // under lock: result is the worker's
    bool abandoned = false;  // under lock: nobody takes the result; whoever sees it last frees it
    Result result{};
};

// The main thread's handle: the parse started last, until its result is taken.
template <typename Result>
using ParseJobHandle = std::shared_ptr<ParseJob<Result>>;

// Drops a parse started earlier and not taken: a finished one's result is freed here, a running
// one's by its worker when it finishes.
template <typename Result, typename Free>
void parse_job_drop(ParseJobHandle<Result>* handle, Free free_result) {
    if (!*handle)
        return;
    {
        std::lock_guard guard((*handle)->lock);
        (*handle)->abandoned = true;
        if ((*handle)->done)
            free_result(&(*handle)->result);
    }
    handle->reset();
}

// Starts parse(text, size) -> Result on a worker of a copy of the bytes, dropping the parse
// started before.
template <typename Result, typename Parse, typename Free>
void parse_job_start(ParseJobHandle<Result>* handle, const char* text, size_t size, Parse parse,
                     Free free_result) {
    parse_job_drop(handle, free_result);
    auto job = std::make_shared<ParseJob<Result>>();
    job->text.assign(text, size);
    *handle = job;
    // Detached: the record lives as long as either side holds it, and a worker still parsing at
    // exit ends with the process.
    std::thread([job = std::move(job), parse, free_result] {
        Result result = parse(job->text.data(), job->text.size());
        std::lock_guard guard(job->lock);
        if (job->abandoned) {
            free_result(&result);
            return;
        }
        job->result = std::move(result);
        job->done = true;
    }).detach();
}

// True once the parse started last has finished: *out then takes over its result, and later
// calls are false until the next start.
template <typename Result>
bool parse_job_take(ParseJobHandle<Result>* handle, Result* out) {
    if (!*handle)
        return false;
    {
        std::lock_guard guard((*handle)->lock);
        if (!(*handle)->done)
            return false;
        *out = std::move((*handle)->result);
    }
    handle->reset();
    return true;
}
