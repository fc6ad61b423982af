#include "system/CXShell.h"

#include "paths/CXPath.h"
#include "text/CXString.h"
#include "system/VoskLog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::mutex g_programLock;
std::string g_openProgram = "xdg-open";

std::string OpenProgram()
{
    std::lock_guard<std::mutex> hold(g_programLock);
    return g_openProgram;
}

void LogLine(const char* method, const char* text)
{
    char line[512];
    std::snprintf(line, sizeof line, "%s> %s", method, text);
    VoskLog::LogToCurrent(3, line);
}

// The program's file: itself when it names a path, else the first match on
// PATH. Found before forking, since the child may only make async-safe calls.
std::string FindProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder.assign(1, '.');
        std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts the program detached (its parent is gone at once, so no zombie is
// left for us to reap) and tells whether it was started: 0, or the errno of
// the failed start.
int Launch(const std::string& program, const std::vector<std::string>& arguments, const char* folder)
{
    const std::string file = FindProgram(program);
    if (file.empty())
        return ENOENT;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            int error = 0;
            if (folder && *folder && ::chdir(folder) != 0)
                error = errno;
            if (error == 0) {
                ::execve(file.c_str(), argv.data(), environ);
                error = errno;
            }
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(127);
        }
        if (grandchild < 0) {
            int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == ssize_t(sizeof error) ? error : 0;
}

CXResult ResultOf(int error)
{
    switch (error) {
    case 0:
        return CXResultOK;
    case ENOENT:
    case ENOTDIR:
        return CXResultNotFound;
    case EACCES:
    case EPERM:
        return CXResultFailed;
    case ENOEXEC:
        return CXResultBadFormat;
    default:
        return CXResultOtherFailure;
    }
}

std::vector<std::string> SplitParameters(const char* text)
{
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
        } else if (*p == ' ' && !quoted) {
            if (any)
                parts.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(*p);
            any = true;
        }
    }
    if (any)
        parts.push_back(current);
    return parts;
}

bool IsWebAddress(const char* text)
{
    const bool secure = ::strncasecmp(text, "https://", 8) == 0;
    const bool plain = ::strncasecmp(text, "http://", 7) == 0;
    if (!secure && !plain)
        return false;
    // Nothing after the scheme, or control characters, is not an address.
    const char* rest = text + (secure ? 8 : 7);
    if (!*rest)
        return false;
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return false;
    return true;
}

// The canonical path of an existing folder, empty otherwise.
std::string ExistingFolder(const CXString& path)
{
    const CXString native = CXPathToNative(path);
    char canonical[PATH_MAX];
    if (native.IsEmpty() || !::realpath(native.Text(), canonical))
        return std::string();
    struct stat info;
    if (::stat(canonical, &info) != 0 || !S_ISDIR(info.st_mode))
        return std::string();
    return canonical;
}

} // namespace

void CXShellSetOpenProgram(const char* program)
{
    std::lock_guard<std::mutex> hold(g_programLock);
    g_openProgram = program && *program ? program : "xdg-open";
}

CXResult CXShellExecute(const CXString& file, const CXString& parameters, const CXString& folder)
{
    if (file.IsEmpty())
        return CXResultInvalidArgument;
    const CXString native = CXPathToNative(file);
    char canonical[PATH_MAX];
    struct stat info;
    if (!::realpath(native.Text(), canonical) || ::stat(canonical, &info) != 0)
        return CXResultNotFound;
    const std::string workFolder = folder.IsEmpty() ? std::string() : CXPathToNative(folder).Text();
    int error;
    if (S_ISREG(info.st_mode) && ::access(canonical, X_OK) == 0)
        error = Launch(canonical, SplitParameters(parameters.Text()), workFolder.c_str());
    else
        error = Launch(OpenProgram(), {canonical}, workFolder.c_str());
    return ResultOf(error);
}

CXResult CXShellOpen(const CXString& text)
{
    if (text.IsEmpty())
        return CXResultInvalidArgument;
    std::string target;
    if (IsWebAddress(text.Text())) {
        target = text.Text();
    } else {
        target = ExistingFolder(text);
        if (target.empty()) {
            LogLine("CXShellOpen", "only http and https addresses and existing folders are opened");
            return CXResultInvalidArgument;
        }
    }
    if (const int error = Launch(OpenProgram(), {target}, nullptr); error != 0)
        LogLine("CXShellOpen", "the desktop's handler could not be started");
    return CXResultOK;
}

CXResult CXShowInExplorer(const CXString& path)
{
    std::string folder = ExistingFolder(path);
    if (folder.empty()) {
        // A file is shown by its folder.
        const CXString native = CXPathToNative(path);
        char canonical[PATH_MAX];
        struct stat info;
        if (native.IsEmpty() || !::realpath(native.Text(), canonical) || ::stat(canonical, &info) != 0)
            return CXResultOtherFailure;
        std::string parent = canonical;
        parent.erase(parent.rfind('/') == 0 ? 1 : parent.rfind('/'));
        folder = parent;
    }
    return Launch(OpenProgram(), {folder}, folder.c_str()) == 0 ? CXResultOK : CXResultOtherFailure;
}
