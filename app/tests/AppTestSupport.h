#pragma once
// Pieces the program's tests share: a temporary folder that goes away, and a
// run of the program as a child process with its own home, bounded in time.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "net/DatabaseIPC.h"

extern char** environ;

namespace apptest {

using vosktest::TempFolder;

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries of a folder, by name.
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The user data root below a home folder.
inline std::string DataRoot(const std::string& home)
{
    return home + "/.local/share/Q8M Games/Vosk";
}

struct ProgramRun
{
    int status = -1; // exit code; -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

// Runs the program with the arguments; home "" runs it without HOME. The
// per-user folders come from the home alone (no XDG variables).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& home,
                             int timeoutSeconds = 60)
{
    ProgramRun run;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    if (!home.empty())
        env.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0)
        return run;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, int(left.count())) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && !timedOut)
        run.status = WEXITSTATUS(status);
    return run;
}

// The messages of the engine log's lines in a program's standard error, in
// order, without their prefixes.
inline std::vector<std::string> LogMessages(const std::string& err)
{
    std::vector<std::string> messages;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(" : ");
        if (colon != std::string::npos)
            messages.push_back(line.substr(colon + 3));
        start = end + 1;
    }
    return messages;
}

// The program's environment for a home: this process's, without HOME and
// the XDG variables, with HOME set when the home is not "".
inline std::vector<std::string> ProgramEnvironment(const std::string& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0)
            continue;
        env.push_back(entry);
    }
    if (!home.empty())
        env.push_back("HOME=" + home);
    return env;
}

// The program running as a child process, its standard output and error
// going to files of a folder of its own, so that nothing it writes can block
// it. Killed if it is still running when the object goes.
class RunningProgram
{
public:
    RunningProgram(const std::string& program, const std::vector<std::string>& args, const std::string& home)
        : m_outPath(m_folder / "out.txt"), m_errPath(m_folder / "err.txt")
    {
        std::vector<std::string> env = ProgramEnvironment(home);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argStore)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (m_pid > 0)
            m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    }
    ~RunningProgram()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const
    {
        if (m_pid > 0 && !m_reaped)
            ::kill(m_pid, signal);
    }
    // Waits for the program's end: its exit code, or -1 when it did not exit
    // by itself in time (it is then killed) or ended by a signal.
    int Wait(int timeoutMillis)
    {
        if (m_pid <= 0)
            return -1;
        if (!m_reaped) {
            if (m_pidfd >= 0) {
                pollfd fd{m_pidfd, POLLIN, 0};
                if (::poll(&fd, 1, timeoutMillis) <= 0)
                    ::kill(m_pid, SIGKILL);
            } else {
                // Without a process descriptor: the system's own wait, bounded by an alarm-free kill.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
                int status = 0;
                while (::waitpid(m_pid, &status, WNOHANG) == 0) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        ::kill(m_pid, SIGKILL);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_reaped = true;
                return m_status;
            }
            int status = 0;
            m_status = ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_reaped = true;
        }
        return m_status;
    }
    std::string Out() const { return ReadFile(m_outPath); }
    std::string Err() const { return ReadFile(m_errPath); }

private:
    TempFolder m_folder;
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// The inter-process record of the asset database in the user data folder, as
// a program run with that home maps it; false while there is none.
inline bool ReadDatabaseRecord(const std::string& home, const std::string& userDataFolder, DatabaseIPCRecord& record)
{
    std::string lockPath;
    std::string recordPath;
    {
        vosktest::EnvironmentGuard env({"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"});
        env.Set("HOME", home);
        env.Unset("XDG_RUNTIME_DIR");
        env.Unset("XDG_CACHE_HOME");
        if (!IPCObjectPaths((userDataFolder + "/assets.hdx").c_str(), lockPath, recordPath))
            return false;
    }
    std::ifstream in(recordPath, std::ios::binary);
    char bytes[sizeof(DatabaseIPCRecord)];
    if (!in.read(bytes, sizeof bytes))
        return false;
    std::memcpy(&record, bytes, sizeof record);
    return true;
}

// The one "build ..." user data folder below the home, or "".
inline std::string OnlyUserDataFolder(const std::string& home)
{
    std::string found;
    for (const std::string& name : Entries(DataRoot(home))) {
        if (name.rfind("build ", 0) != 0)
            continue;
        if (!found.empty())
            return std::string();
        found = DataRoot(home) + "/" + name;
    }
    return found;
}

// Waits until the running program has published its command port; 0 when it
// has not within the time (or it ended). The record is a file the program
// maps: it is looked at again every few milliseconds.
inline uint32_t WaitForCommandPort(RunningProgram& program, const std::string& home, int timeoutMillis)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string folder = OnlyUserDataFolder(home);
        DatabaseIPCRecord record{};
        if (!folder.empty() && ReadDatabaseRecord(home, folder, record) && record.commandPort != 0 &&
            record.owner == uint32_t(program.Pid()))
            return record.commandPort;
        if (::kill(program.Pid(), 0) != 0)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// A client of the command endpoint: one connection, one line at a time.
class EndpointClient
{
public:
    explicit EndpointClient(uint32_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket >= 0 && ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_socket);
            m_socket = -1;
        }
        const timeval limit{10, 0};
        if (m_socket >= 0)
            ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~EndpointClient()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    bool Connected() const { return m_socket >= 0; }
    // Sends the line and reads up to and including "= DONE =" CR LF; what
    // came, "" when the connection ended first.
    std::string Ask(const std::string& line)
    {
        if (::send(m_socket, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            return std::string();
        std::string reply;
        char buffer[4096];
        while (reply.size() < 10 || reply.compare(reply.size() - 10, 10, "= DONE =\r\n") != 0) {
            const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                return std::string();
            reply.append(buffer, size_t(n));
        }
        return reply;
    }

private:
    int m_socket = -1;
};

} // namespace apptest
