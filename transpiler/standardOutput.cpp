#include "standardOutput.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes all of `block` to standard output, waiting as long as it takes; a
// stream that fails (closed, or a reader gone) loses the rest of it, as a
// failed stdio write would.
void writeWhole(const fmt::memory_buffer& block) {
    const char* at = block.data();
    size_t left = block.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, at, left);
        if (n > 0) {
            at += n;
            left -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Standard output was left non-blocking by whoever shares it.
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else {
            return;
        }
    }
}

class Writer {
  public:
    void hand(fmt::memory_buffer&& block) {
        if (block.size() == 0) {
            return;
        }
        std::unique_lock lock(mutex);
        if (stopped) {
            // The program is ending: once the thread wrote what came before,
            // write in place.
            drained.wait(lock, [&] { return written >= handed; });
            writeWhole(block);
            return;
        }
        handed += block.size();
        const uint64_t before = queued;
        queued += block.size();
        // Short lines join the last block still queued rather than queue one each.
        if (!pending.empty() && pending.back().size() < joinBelow && block.size() < joinBelow) {
            pending.back().append(block.data(), block.data() + block.size());
        } else {
            pending.push_back(std::move(block));
        }
        if (!thread.joinable()) {
            thread = std::thread(&Writer::run, this);
        }
        lock.unlock();
        // The thread wants to know of the first text and of a block's worth.
        if (before == 0 || (before < joinBelow && queued >= joinBelow)) {
            wake.notify_one();
        }
    }

    // Whoever waits for the queue writes it when the thread is not at it:
    // one wait for the thread to wake would cost more than the writing.
    void flush() {
        std::unique_lock lock(mutex);
        const uint64_t target = handed;
        while (written < target) {
            if (!writing && !pending.empty()) {
                writePending(lock);
            } else {
                drained.wait(lock);
            }
        }
    }

    // Writes what is queued, ends the thread; later text is written in place.
    void stop() {
        std::unique_lock lock(mutex);
        stopped = true;
        lock.unlock();
        wake.notify_one();
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return !writing && (!pending.empty() || stopped); });
            if (pending.empty()) {
                return;
            }
            // A few short lines wait a moment for more, or for a flush that
            // writes them itself: waking for each would cost the printer more.
            wake.wait_for(lock, std::chrono::milliseconds(1),
                          [&] { return stopped || writing || queued >= joinBelow; });
            if (!writing && !pending.empty()) {
                writePending(lock);
            }
        }
    }

    // Writes everything queued, in order, with `lock` let go meanwhile; one
    // writer at a time, so batches cannot overtake each other.
    void writePending(std::unique_lock<std::mutex>& lock) {
        writing = true;
        std::deque<fmt::memory_buffer> batch;
        batch.swap(pending);
        queued = 0;
        lock.unlock();
        uint64_t bytes = 0;
        for (const fmt::memory_buffer& block : batch) {
            writeWhole(block);
            bytes += block.size();
        }
        batch.clear();
        lock.lock();
        written += bytes;
        writing = false;
        drained.notify_all();
        // The thread may have found the queue taken by a flush.
        wake.notify_one();
    }

    static constexpr size_t joinBelow = size_t{1} << 16;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<fmt::memory_buffer> pending;
    uint64_t handed = 0;
    uint64_t written = 0;
    uint64_t queued = 0; // bytes in `pending`
    bool stopped = false;
    bool writing = false; // by the thread or a flush
    std::thread thread;
};

// Never destroyed, so that code run late in the program's end may still print;
// the guard below empties it at exit.
Writer& writer() {
    static Writer* const only = new Writer;
    return *only;
}

// Constructed with the writer's first use, so destroyed at exit after every
// static object made later, before any made earlier (which then print in place).
struct WrittenAtExit {
    ~WrittenAtExit() { writer().stop(); }
};

Writer& startedWriter() {
    static WrittenAtExit guard;
    return writer();
}

} // namespace

void writeOut(std::string_view text) {
    fmt::memory_buffer block;
    block.append(text.data(), text.data() + text.size());
    startedWriter().hand(std::move(block));
}

void writeOut(fmt::memory_buffer&& block) {
    startedWriter().hand(std::move(block));
}

void flushOut() {
    startedWriter().flush();
}
