#pragma once
// Pieces the test programs and benchmarks share: a temporary folder that goes
// away with everything in it, a guard that puts environment variables back,
// a quiet run of another program and one whose output is kept.

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

extern char** environ;

namespace vosktest {

// A new folder under the system's temporary folder, named after the stem;
// removed with its contents (read-only parts included) when it goes.
class TempFolder
{
public:
    explicit TempFolder(const char* stem = "vosk-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Saves the named environment variables and puts them back (set or unset, as
// they were) when it goes; Set and Unset change them meanwhile.
class EnvironmentGuard
{
public:
    EnvironmentGuard(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            Save(name);
    }
    ~EnvironmentGuard() { Restore(); }
    // Puts the saved values back now; the guard then holds nothing.
    void Restore()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        m_saved.clear();
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

    void Set(const char* name, const std::string& value)
    {
        Save(name);
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name)
    {
        Save(name);
        ::unsetenv(name);
    }

private:
    void Save(const char* name)
    {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Runs the body in a child process and gives its result (an int, the child's
// exit status; -1 when the child did not exit). Started by the superuser, the
// child first becomes the user and group "nobody", so that file permissions
// bind there as they do for everyone else: the folders the body uses must be
// open to other users (OpenToOthers).
template <typename Body>
int RunAsUser(Body body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(126);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets other users into a folder (read and search), for RunAsUser.
inline void OpenToOthers(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
}

// Runs a program (found on PATH) to its end with standard output and error
// discarded; its exit status, or -1 when it could not be started or did not exit.
inline int RunQuiet(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command line to its end and gives what it wrote to standard
// output (append " 2>&1" for its errors too); status is pclose's answer, -1
// when it could not be started.
inline std::string RunCapturing(const std::string& command, int& status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    status = ::pclose(pipe);
    return out;
}

} // namespace vosktest
