#pragma once

// Helpers for the network tests: temporary folders, running the openssl tool
// with an argument vector, and a child process whose output is read through a
// pipe and which is always killed at the end.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace nettest {

using vosktest::TempFolder;

// A connected TCP socket to the port on the loopback address, or -1.
inline int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs a program to its end with standard output and error discarded; its
// exit status, or -1 when it could not be started.
inline int Run(const std::vector<std::string>& arguments)
{
    return vosktest::RunQuiet(arguments);
}

// A child whose standard output and error come back through one pipe.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::vector<std::string>& arguments)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const int error = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (error != 0) {
            ::close(out[0]);
            m_pid = -1;
            return false;
        }
        m_output = out[0];
        return true;
    }

    // Reads output until it holds the marker (true) or the time is up.
    bool WaitForOutput(const std::string& marker, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_text.find(marker) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_output == -1)
                return false;
            pollfd entry{m_output, POLLIN, 0};
            if (::poll(&entry, 1, int(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(m_output, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(m_output);
                m_output = -1;
                return m_text.find(marker) != std::string::npos;
            }
            m_text.append(buffer, size_t(got));
        }
        return true;
    }

    const std::string& Output() const { return m_text; }
    pid_t Pid() const { return m_pid; }

    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        if (m_output != -1) {
            ::close(m_output);
            m_output = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};

} // namespace nettest
