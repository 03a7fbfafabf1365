// Builds or brings up to date the full-text index of a library on a thread of its own,
// over a read handle of its own, so that a window stays responsive while it runs. Stopping
// waits for the next batch of titles at most; what was indexed by then is kept.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace ovk {

class IndexBuilder {
public:
    ~IndexBuilder() { stop(); }

    // Stops a build still running, then starts one for the library file at `path`.
    void start(const std::string& path);
    // Stops the build and waits for its thread.
    void stop();
    bool running() const { return running_; }
    // Titles read and titles to read of the running build (0 of 0 before it knows).
    size_t done() const { return done_; }
    size_t total() const { return total_; }

private:
    void build(std::string path);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<size_t> done_{0};
    std::atomic<size_t> total_{0};
};

}  // namespace ovk
