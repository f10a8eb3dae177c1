// Helpers of the emulator tests: parsing into transcript lines, the console's side of a pty,
// temporary directories.
#pragma once

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/ports/Fd.h"
#include "emulator/protocol/Parser.h"
#include "emulator/record/Transcript.h"

namespace vq371::emu::test {

// Connects a TCP socket to a port on the loopback address; connect's result.
inline int connectToLoopback(int socket, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
}

// A new TCP socket connected to a port on the loopback address; throws when it cannot.
inline UniqueFd connectTo(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd || connectToLoopback(fd.get(), port) != 0)
        throwErrno("connect");
    return fd;
}

// Sends every byte to a connected socket; throws when the peer is gone.
inline void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            throwErrno("send");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The byte a TCP printer answers a real-time query with; 0 when none comes in 10 s.
inline std::uint8_t askOverTcp(std::uint16_t port, const std::string& query) {
    const UniqueFd s = connectTo(port);
    if (::send(s.get(), query.data(), query.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(query.size()))
        return 0;
    pollfd p{s.get(), POLLIN, 0};
    std::uint8_t answer = 0;
    if (::poll(&p, 1, 10000) != 1 || ::recv(s.get(), &answer, 1, 0) != 1)
        return 0;
    return answer;
}

// The transcript of bytes fed in reads of `chunk` bytes, as one job.
inline std::vector<std::string> transcribe(std::string_view bytes, std::size_t chunk) {
    std::vector<std::string> lines;
    Transcript transcript([&lines](std::size_t offset, const std::string& text) {
        lines.push_back(formatLine(offset, text));
    });
    Parser parser(transcript);
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        parser.feed(bytes.substr(i, chunk));
    parser.finish();
    transcript.flush();
    return lines;
}

inline std::vector<std::string> transcribe(std::string_view bytes) {
    return transcribe(bytes, bytes.size() + 1);
}

// A transcript line as written: the offset right-aligned in six columns, two blanks, the text.
inline std::string at(std::size_t offset, const std::string& text) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%6zu  ", offset);
    return prefix + text;
}

// The console's end of the terminal, opened as its serial link does.
class ConsoleSide {
public:
    explicit ConsoleSide(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (!fd_)
            throwErrno("open " + path);
        termios tio{};
        ::tcgetattr(fd_.get(), &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_.get(), TCSANOW, &tio);
    }

    int fd() const { return fd_.get(); }
    void write(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n <= 0)
                throwErrno("write");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // Only received bytes: discarding output on a pty would drop what the printer has not read.
    void purge() const { ::tcflush(fd_.get(), TCIFLUSH); }
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) const {
        pollfd p{fd_.get(), POLLIN, 0};
        std::uint8_t byte = 0;
        if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1 && (p.revents & POLLIN) &&
            ::read(fd_.get(), &byte, 1) == 1)
            return byte;
        return std::nullopt;
    }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
};

// A directory of its own under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string name = "/tmp/vq371-emulator-test-XXXXXX";
        if (!::mkdtemp(name.data()))
            throwErrno("mkdtemp");
        path_ = name;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vq371::emu::test
