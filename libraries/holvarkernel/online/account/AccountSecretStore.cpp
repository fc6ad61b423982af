/*
 * Keeps one user name and password on disk for the current user. Save writes a header line and two
 * hex lines to a temporary file and renames it over the real one, so a reader meets either the old
 * file or the complete new one. Load opens that file, checks owner, type and size on the open
 * descriptor, then parses strictly and hands out both values or neither. The code holds no state
 * between calls; the folder passed in decides which file is meant.
 */
#include "account/AccountSecretStore.h"

#include "system/VoskLog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kHeader = "vosk-account-login 1\n";
constexpr size_t kMaxFileBytes = 65536;

void Log(const char* method, const std::string& what)
{
    VoskLog::LogToCurrent(2, (std::string("AccountSecretStore::") + method + "> " + what).c_str());
}

std::string PathIn(const std::string& folder)
{
    return folder + "/" + AccountSecretStore::kFileName;
}

// Hex output holds no newline, so the line breaks in the file can only be separators, whatever
// bytes a name or password contains.
std::string Hex(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes lower-case digits only, the form Hex writes; -1 marks any other character.
int Nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses Hex: "7a" gives 7 * 16 + 10 = 122, the letter z. An empty text decodes to an empty
// value. After a failure out may hold the bytes decoded so far, so a caller must look at the
// result first.
bool Unhex(const std::string& text, std::string& out)
{
    out.clear();
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = Nibble(text[i]);
        const int low = Nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += char(high * 16 + low);
    }
    return true;
}

// A single write may take only part of the bytes, so the loop goes on from done; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

namespace AccountSecretStore {

bool Save(const std::string& folder, const std::string& user, const std::string& password)
{
    const std::string path = PathIn(folder);
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temporary.c_str());
    // O_EXCL refuses a name that already exists, which is why a leftover with the same process
    // number is unlinked first.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log("Save", "cannot create '" + temporary + "'");
        return false;
    }
    const std::string bytes = std::string(kHeader) + Hex(user) + "\n" + Hex(password) + "\n";
    // The mode is set whatever the process's mask was.
    const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // The order matters: close runs first and so on every path, and rename is reached only after
    // the bytes were written and synced. Any failure removes the temporary file and leaves the old
    // one in place.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        Log("Save", "cannot write '" + path + "'");
        return false;
    }
    return true;
}

bool Load(const std::string& folder, std::string& user, std::string& password)
{
    user.clear();
    password.clear();
    const std::string path = PathIn(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {};
    // Asking the descriptor instead of the path ties these checks to the very file that is read
    // below. The size limit also bounds the buffer allocated from st_size.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        uint64_t(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        Log("Load", "'" + path + "' is not a login file of this user; it is not used");
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        ::fchmod(fd, 0600);
        Log("Load", "'" + path + "' could be read by others; it is closed to them now");
    }
    std::string bytes(size_t(info.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    // If the file ended early or a read failed, only the bytes received are kept, and the strict
    // parse below decides.
    bytes.resize(done);
    const std::string header = kHeader;
    const size_t first = bytes.find('\n', header.size());
    const size_t second = first == std::string::npos ? first : bytes.find('\n', first + 1);
    std::string readUser, readPassword;
    // Both line ends must exist before the substr calls use them, and the second must be the last
    // byte. For "ab" and "c" the 21-byte header is followed by "6162\n63\n": first is 25, second
    // 28 and the size 29.
    if (bytes.compare(0, header.size(), header) != 0 || second == std::string::npos || second + 1 != bytes.size() ||
        !Unhex(bytes.substr(header.size(), first - header.size()), readUser) ||
        !Unhex(bytes.substr(first + 1, second - first - 1), readPassword)) {
        Log("Load", "'" + path + "' is damaged; it is not used");
        return false;
    }
    user = readUser;
    password = readPassword;
    return true;
}

bool Forget(const std::string& folder)
{
    const std::string path = PathIn(folder);
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace AccountSecretStore
