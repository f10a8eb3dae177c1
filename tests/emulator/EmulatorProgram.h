// The vq371-emulator program run as an operator runs it, for the program's tests.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support.h"

namespace vq371::emu::test {

using namespace std::chrono_literals;

// Started with its stdin and stdout on pipes; `env` entries are added to the environment;
// stderr goes to stderrFile when one is named.
class Program {
public:
    explicit Program(std::vector<std::string> args, std::vector<std::string> env = {},
                     const std::string& stderrFile = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throwErrno("pipe2");
        stdin_.reset(in[1]);
        stdout_.reset(out[0]);
        UniqueFd childIn(in[0]), childOut(out[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childIn.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOut.get(), STDOUT_FILENO);
        if (!stderrFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        args.insert(args.begin(), VQ371_EMULATOR_PROGRAM);
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            errno = rc;
            throwErrno("posix_spawn");
        }
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void say(const std::string& line) const {
        ASSERT_EQ(::write(stdin_.get(), line.data(), line.size()),
                  static_cast<ssize_t>(line.size()));
    }

    // The next line of its output that starts with prefix; "" when none comes in time.
    std::string lineStartingWith(const std::string& prefix) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            for (std::size_t end; (end = buffered_.find('\n')) != std::string::npos;) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{stdout_.get(), POLLIN, 0};
            char chunk[4096];
            ssize_t n = 0;
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1 ||
                (n = ::read(stdout_.get(), chunk, sizeof chunk)) <= 0)
                return "";
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Sends SIGTERM; returns the exit status, or -1 when it did not exit normally.
    int stop() {
        ::kill(pid_, SIGTERM);
        return exitStatus();
    }

    pid_t pid() const { return pid_; }

    // The exit status once it exits within the deadline; -1 when it did not exit normally,
    // -2 when it still runs (it is then killed).
    int exitStatusWithin(std::chrono::milliseconds deadline) {
        UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
        pollfd p{exited.get(), POLLIN, 0};
        if (!exited || ::poll(&p, 1, static_cast<int>(deadline.count())) != 1) {
            ::kill(pid_, SIGKILL);
            exitStatus();
            return -2;
        }
        return exitStatus();
    }

    int exitStatus() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    UniqueFd stdin_, stdout_;
    std::string buffered_;
};

// A run of the program to its end, its output thrown away: its exit status (-1 when it did not
// exit normally) and its peak resident memory.
struct Finished {
    int status = -1;
    long maxResidentKb = 0;
};

// stdin, when given, is read from that file; stderr, when given, is written to that file.
inline Finished runToEnd(std::vector<std::string> args, const std::string& stdinFile = "/dev/null",
                         const std::string& stderrFile = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), VQ371_EMULATOR_PROGRAM);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        throwErrno("posix_spawn");
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        throwErrno("wait4");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// The peak resident memory of a running process, from /proc.
inline long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace vq371::emu::test
