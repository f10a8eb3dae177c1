// A pseudo-terminal pair for tests: the console writes to the slave, the test reads the master.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <sys/types.h>
#include <termios.h>

namespace vq371::test {

using namespace std::chrono_literals;

// The slave keeps the system's default line settings (ONLCR and the rest on), so a console that
// forgot to switch the line to raw transfer shows up as an added CR. The pair keeps a slave
// descriptor of its own, so the console's open and close never hang the master up.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Everything written to the slave before this call, and nothing more: a marker sent through
    // the pair's own slave descriptor arrives after those bytes, so reading up to it needs no
    // guess of how long the line stays quiet. Without the marker by `timeout` it returns what
    // came, which then fails the test's comparison.
    std::string readWritten(std::chrono::milliseconds timeout = 10s);
    // Reads until n bytes have arrived; returns fewer only when `timeout` passes first.
    std::string readExactly(std::size_t n, std::chrono::milliseconds timeout = 10s);
    // Sends bytes to the slave side, as a printer would answer.
    void write(std::string_view bytes);
    // Hangs the slave up, as a USB adapter that is pulled out.
    void closeMaster();
    termios slaveTermios() const;
    // Descriptors of this process open on the slave, the pair's own one included.
    int slaveDescriptors() const;

private:
    // Reads what poll() reports within `wait`; false when nothing came.
    bool readSome(std::string& into, std::size_t max, std::chrono::milliseconds wait);
    // Writes through the pair's own slave descriptor, as the console would; false when the line
    // took not all of it by `deadline` or is hung up.
    bool writeToSlave(std::string_view bytes, std::chrono::steady_clock::time_point deadline);

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    dev_t slaveDevice_ = 0;
};

// Descriptors of this process open on `path` (through /proc/self/fd).
int descriptorsOpenOn(const std::string& path);

} // namespace vq371::test
