#pragma once
// A private X server for tests of real windows: Xvfb on a display number it
// picks itself (-displayfd), stopped when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vosktest {

// Runs a desktop test's body in a process of its own: the test program again,
// asked for this one test, which runs the body and leaves with _exit. SDL and
// the X libraries keep allocations at exit that are not this system's leaks,
// and a desktop session must not outlive the test. A fork alone will not do:
// its child has only the forking thread, so a service an earlier test of the
// same program started (the worker host, say) would wait in the child for
// threads that are not there. The child leaves with kDesktopChildPassed, so
// a child that never ran the body (a filter that matched nothing) fails.
// True when the body reported no failure; the child prints its own failures.
inline constexpr const char* kDesktopChildVariable = "VOSK_DESKTOP_TEST_CHILD";
inline constexpr int kDesktopChildPassed = 3;

inline bool RunDesktopTestInChild(void (*body)())
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) {
        ADD_FAILURE() << "RunDesktopTestInChild> not called from a test";
        return false;
    }
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (const char* mark = std::getenv(kDesktopChildVariable); mark && name == mark) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(::testing::Test::HasFailure() ? 1 : kDesktopChildPassed);
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        ADD_FAILURE() << "RunDesktopTestInChild> the test program's path cannot be read";
        return false;
    }
    self[length] = '\0';
    // No GoogleTest settings of the parent's (its shard would leave the one test out).
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("GTEST_", 0) != 0 && text.rfind(std::string(kDesktopChildVariable) + "=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back(std::string(kDesktopChildVariable) + "=" + name);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + name;
    char* argv[] = {self, filter.data(), nullptr};
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = -1;
    if (::posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "RunDesktopTestInChild> the test program cannot be started again";
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == kDesktopChildPassed;
}

class XvfbServer
{
public:
    ~XvfbServer() { Stop(); }

    // True when Xvfb is on PATH.
    static bool Available()
    {
        const char* path = std::getenv("PATH");
        std::string rest = path ? path : "/usr/bin:/bin";
        size_t at = 0;
        while (at <= rest.size()) {
            const size_t end = rest.find(':', at);
            const std::string dir = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!dir.empty() && ::access((dir + "/Xvfb").c_str(), X_OK) == 0)
                return true;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return false;
    }

    // Starts the server and waits (up to ten seconds) for its display number.
    bool Start(const std::string& screen = "800x600x24")
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd,    "-screen", "0",
                                         screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int error = posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (error != 0) {
            ::close(fds[0]);
            m_pid = -1;
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[16];
            const ssize_t n = ::read(fds[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            number.append(buf, size_t(n));
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
            number.pop_back();
        if (number.empty()) {
            Stop();
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    const std::string& Display() const { return m_display; }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace vosktest
