// A raw CUPS queue of the running cupsd that delivers each document to a loopback listener.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vq371::test {

using namespace std::chrono_literals;

struct QueuedJob {
    int id = 0;
    std::string title;
    int state = 0; // ipp_jstate_t
};

// The queue is named "VQ371-Test-<pid>-<n>" and removed again by the destructor. Every
// connection the socket backend makes to the listener is one document, read until EOF.
// Throws (failing the test) when cupsd is not running or the queue cannot be made.
class CupsQueue {
public:
    CupsQueue();
    ~CupsQueue();
    CupsQueue(const CupsQueue&) = delete;
    CupsQueue& operator=(const CupsQueue&) = delete;

    const std::string& name() const { return name_; }

    // The first `count` documents' bytes; adds a test failure and returns fewer on timeout.
    std::vector<std::string> waitForDocuments(std::size_t count,
                                              std::chrono::seconds timeout = 30s);
    // Documents delivered so far, without waiting.
    std::vector<std::string> documents();

    // cupsdisable: the queue is stopped; the reason becomes its state message.
    void disable(const std::string& reason = "");
    void enable();
    // cupsreject: the queue refuses new jobs.
    void reject(const std::string& reason = "");
    void accept();

    // Every job of the queue, finished ones included, in the order they were made.
    std::vector<QueuedJob> jobs();
    std::vector<std::string> jobTitles();

private:
    void serve();
    bool readDocument(int conn, std::string& document);
    std::vector<std::string> withReason(const std::string& command,
                                        const std::string& reason) const;
    void shutdown(bool removeQueue);

    std::string name_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> documents_;
};

// Runs a program with arguments (no shell); returns its exit status and merged output.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::vector<std::string>& argv);

} // namespace vq371::test
