/*
 * Gives network tests real sockets to talk to, inside the test process, and records what the
 * clients sent. Acceptor owns the listening socket and the threads; HTTPServer, ConnectProxy and
 * FTPServer each hand it a Serve function that wraps the accepted socket in a Link, gathers bytes
 * until a request is complete and answers it. Their loops wait in short steps and look at the stop
 * flag in between, which is what lets Stop join every thread. Tests read logs and counters while
 * workers write them, so those sit behind mutexes or atomics. TestCertificates makes the files
 * that HTTPServer needs for TLS.
 */
#pragma once

// Servers of the tests' own on 127.0.0.1, each on a free port: HTTP (with
// TLS when given a certificate), FTP with PASV and REST, and an HTTP CONNECT
// proxy. Every wait is bounded; Stop (or the destructor) ends every thread.

#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace localserver {

// Returns a listening socket that the caller must close, or -1. The port is an output and is
// written only on success.
inline int ListenLoopback(uint16_t& port)
{
    // Close-on-exec keeps the socket out of programs started by the test, which could otherwise
    // hold the port open after the server closed it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, so tests running side by side do not collide;
    // getsockname below reads back the choice.
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Returns a connected socket that the caller must close, or -1. A failed socket call needs no
// branch of its own: connect then fails on -1 and takes the same way out.
inline int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for input on fd at most ms; true when readable.
inline bool WaitReadable(int fd, int ms)
{
    pollfd entry{fd, POLLIN, 0};
    // A hangup or an error counts as readable too, so the caller goes on to read and learns of the
    // end there. A timeout and a failed poll both give false.
    return ::poll(&entry, 1, ms) > 0;
}

// A send may take only part of the data, so this repeats with the rest until all is handed over.
// On false, an unknown part may already have gone out.
inline bool SendAll(int fd, const void* bytes, size_t n)
{
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        // Without this flag, writing to a peer that hung up would raise SIGPIPE and end the test
        // program.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

// Accepts on its own thread until stopped; each connection runs the serve
// function on a thread of its own. Threads are joined by Stop.
class Acceptor
{
public:
    using Serve = std::function<void(int fd)>;
    ~Acceptor() { Stop(); }

    bool Start(Serve serve)
    {
        // Stored before the accept thread starts, so the workers can call it without a lock.
        m_serve = std::move(serve);
        // The socket listens before Start returns, so a client may connect at once; the kernel
        // queues it until the loop gets there.
        m_listen = ListenLoopback(m_port);
        if (m_listen < 0)
            return false;
        m_thread = std::thread([this] { Loop(); });
        return true;
    }
    uint16_t Port() const { return m_port; }
    bool Stopping() const { return m_stop.load(); }
    int Connections() const { return m_connections.load(); }

    void Stop()
    {
        // Makes a second call, or a call without a successful Start, do nothing. The destructor
        // relies on this after an explicit Stop.
        if (m_listen < 0)
            return;
        m_stop = true;
        // The accept thread goes first: once it has ended, no socket or worker can be added, and
        // the lists below are final.
        if (m_thread.joinable())
            m_thread.join();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Wakes workers blocked on their socket without closing it, since each worker closes
            // its own. Entries of finished workers are -1, and the call on those just fails.
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        // Walked without the lock on purpose: a worker needs it to finish, so holding it during
        // the join would deadlock.
        for (std::thread& t : m_workers)
            if (t.joinable())
                t.join();
        m_workers.clear();
        ::close(m_listen);
        m_listen = -1;
    }

private:
    void Loop()
    {
        while (!m_stop) {
            // The step of 50 ms is also the longest an idle loop takes to notice the stop flag.
            if (!WaitReadable(m_listen, 50))
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            // Held until both the socket and its thread are listed, so even a worker that finishes
            // at once finds its entry when it comes to clear it.
            std::lock_guard<std::mutex> hold(m_lock);
            m_open.push_back(fd);
            m_workers.emplace_back([this, fd] {
                m_serve(fd);
                std::lock_guard<std::mutex> inner(m_lock);
                // Clearing the entry and closing the socket happen under one lock. Otherwise Stop
                // could shut down a number that the system had already given to another
                // descriptor.
                for (int& open : m_open)
                    if (open == fd)
                        open = -1;
                ::close(fd);
            });
        }
    }

    Serve m_serve;
    // -1 means not running; Stop uses it as its guard.
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    // Guards m_open, and m_workers while the accept thread may still add to it.
    std::mutex m_lock;
    std::vector<int> m_open;
    // Finished threads stay here until Stop joins them.
    std::vector<std::thread> m_workers;
};

// One connection's bytes, over TLS when an SSL object is set.
struct Link
{
    // Not owned: the Acceptor closes it after the serve function returns, so Link has no
    // destructor that does.
    int fd = -1;
    SSL* ssl = nullptr;
    // Bytes received but not yet used. They may run past the current request into the next, so
    // callers erase only what they took.
    std::string pending;
    // Set by an end or error while reading, not by a timeout. Since Fill returns false for both, a
    // loop looks here to decide whether waiting on makes sense.
    bool closed = false;

    // Reads more bytes into pending, waiting at most ms; false at the end.
    bool Fill(int ms)
    {
        char buffer[65536];
        // The TLS library may already hold decrypted bytes that poll on the socket cannot see, so
        // waiting then could stall with data at hand.
        if (ssl && SSL_pending(ssl) == 0 && !WaitReadable(fd, ms))
            return false;
        if (!ssl && !WaitReadable(fd, ms))
            return false;
        const int got = ssl ? SSL_read(ssl, buffer, sizeof buffer) : int(::recv(fd, buffer, sizeof buffer, 0));
        if (got <= 0) {
            closed = true;
            return false;
        }
        pending.append(buffer, size_t(got));
        return true;
    }
    bool Send(const void* bytes, size_t n)
    {
        if (!ssl)
            return SendAll(fd, bytes, n);
        const char* p = static_cast<const char*>(bytes);
        while (n > 0) {
            // SSL_write takes its length as an int, so a larger buffer goes out in pieces of at
            // most 2^30 bytes.
            const int sent = SSL_write(ssl, p, int(n < 1 << 30 ? n : 1 << 30));
            if (sent <= 0)
                return false;
            p += sent;
            n -= size_t(sent);
        }
        return true;
    }
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }
};

struct HTTPRequest
{
    std::string method;
    std::string target;
    // Starts after the request line and leaves out the blank line.
    std::string head; // every header line, CR LF ended
    std::string body;
    int connection = 0; // which accepted connection (1-based)

    // Finds a header by name in any letter case and returns the value in its original case. An
    // absent header and an empty value both give "".
    std::string Header(const std::string& name) const
    {
        std::string lower = head;
        for (char& c : lower)
            c = char(std::tolower(uint8_t(c)));
        // The leading line end and the trailing colon tie the match to a whole name, so "Host" is
        // not found inside "X-Host". The value has to be separated by a space.
        std::string key = "\r\n" + name + ": ";
        for (char& c : key)
            c = char(std::tolower(uint8_t(c)));
        // The added line end lets the very first header match as well. It shifts positions by 2,
        // which the start below takes back: for "Host: a" the key has 8 characters, found at 0,
        // and the value starts at 6.
        const size_t at = ("\r\n" + lower).find(key);
        if (at == std::string::npos)
            return "";
        const size_t start = at + key.size() - 2;
        const size_t end = head.find("\r\n", start);
        return head.substr(start, end - start);
    }
};

// Describes one answer as a script, carried out in this order: the bytes, the pause, an early
// close if asked for, the fill, then the close. With none of the flags set, the connection waits
// for another request.
struct HTTPReply
{
    std::string bytes;           // status line, headers, blank line and body as sent
    // Nothing announces these bytes by itself: if the reply states a length, the text in bytes has
    // to include them in it.
    uint64_t fill = 0;           // then this many more bytes of a pattern
    bool fillPattern = true;     // false: the same block over and over (fast)
    bool close = false;          // close the connection after it
    bool closeEarly = false;     // close right after the bytes, before the fill
    // Takes effect when the connection ends, and the last reply decides; it does not end the
    // connection.
    bool cutTLS = false;         // over TLS: end without the close notice
    // Runs on the connection's own thread, so blocking here holds up only that client.
    std::function<void()> pause; // run between the bytes and the fill
};

// Extra must consist of whole header lines, each with its line end, because the blank line follows
// directly. The length covers the body only, so a fill added later is not counted.
inline HTTPReply MakeReply(int status, const std::string& body, const std::string& extra = "")
{
    HTTPReply reply;
    reply.bytes = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\n" + extra + "\r\n" + body;
    return reply;
}

// The pattern byte at a body offset, so tests can check any range of it.
inline char PatternByte(uint64_t offset)
{
    // The second term moves the letters on by one after every 251 bytes, so the sequence does not
    // simply repeat every 26. Offset 0 gives 'a', 1 gives 'h', and 251 gives 'q', where the first
    // term alone would give 'p'.
    return char('a' + (offset * 7 + offset / 251) % 26);
}

class HTTPServer
{
public:
    using Handler = std::function<HTTPReply(const HTTPRequest&)>;
    ~HTTPServer() { Stop(); }

    // With a certificate and key the server speaks TLS.
    bool Start(Handler handler, const std::string& cert = "", const std::string& key = "")
    {
        // Called from the connection threads, possibly several at once, so a handler that shares
        // data with the test has to lock it.
        m_handler = std::move(handler);
        if (!cert.empty()) {
            // The TLS library writes to the socket itself: a client that hung
            // up must fail that write, not end the test program by SIGPIPE.
            std::signal(SIGPIPE, SIG_IGN);
            // Set up before the Acceptor starts, so workers read it without a lock. If loading the
            // files fails, Start returns false and Stop still frees it.
            m_tls = SSL_CTX_new(TLS_server_method());
            if (!m_tls || SSL_CTX_use_certificate_file(m_tls, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(m_tls, key.c_str(), SSL_FILETYPE_PEM) != 1)
                return false;
        }
        return m_acceptor.Start([this](int fd) { Serve(fd); });
    }
    void Stop()
    {
        // Comes first because running workers use the TLS context; it may be freed only after all
        // of them are joined.
        m_acceptor.Stop();
        if (m_tls) {
            SSL_CTX_free(m_tls);
            m_tls = nullptr;
        }
    }
    uint16_t Port() const { return m_acceptor.Port(); }
    int Connections() const { return m_acceptor.Connections(); }
    int Requests() const { return m_requests.load(); }
    // Returns a copy taken under the lock, so the test can look through it while requests still
    // come in.
    std::vector<HTTPRequest> Log()
    {
        std::lock_guard<std::mutex> hold(m_logLock);
        return m_log;
    }

private:
    // Serves one connection until it closes, a reply ends it or the server stops: it gathers a
    // head, then the body, logs the request, asks the handler and sends the reply. The socket is
    // only shut down here; closing is the Acceptor's part.
    void Serve(int fd)
    {
        Link link;
        link.fd = fd;
        const int number = Connections();
        if (m_tls) {
            // Reads inside the TLS library block once a record has begun, so the socket gets a
            // limit of five seconds to keep a silent client from holding up Stop.
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            link.ssl = SSL_new(m_tls);
            SSL_set_fd(link.ssl, fd);
            if (SSL_accept(link.ssl) != 1) {
                SSL_free(link.ssl);
                return;
            }
        }
        bool cut = false;
        while (!m_acceptor.Stopping()) {
            size_t end = std::string::npos;
            for (;;) {
                // Blank lines between requests (a keep-alive probe) are skipped.
                while (link.pending.rfind("\r\n", 0) == 0)
                    link.pending.erase(0, 2);
                end = link.pending.find("\r\n\r\n");
                // The head is looked for before the closed flag is tested, so a full request that
                // arrived just before the client hung up is still answered.
                if (end != std::string::npos || m_acceptor.Stopping() || link.closed)
                    break;
                link.Fill(50);
            }
            if (end == std::string::npos)
                break;
            HTTPRequest request;
            request.connection = number;
            // Keeps the line end of the last header and drops the blank line. In "GET / HTTP/1.1",
            // "Host: a" and a blank line, the match is at 23, the head has 25 characters and 27
            // are removed.
            const std::string head = link.pending.substr(0, end + 2);
            link.pending.erase(0, end + 4);
            const size_t lineEnd = head.find("\r\n");
            const std::string line = head.substr(0, lineEnd);
            const size_t space = line.find(' ');
            request.method = line.substr(0, space);
            // The target is what lies between the first and the last space: for "GET /b HTTP/1.1"
            // these are at 3 and 6, which leaves 2 characters.
            request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
            request.head = head.substr(lineEnd + 2);
            const std::string length = request.Header("Content-length");
            const size_t want = length.empty() ? 0 : size_t(std::stoull(length));
            // Stops early if the client hangs up; the request is then logged with the shorter
            // body.
            while (link.pending.size() < want && !link.closed && !m_acceptor.Stopping())
                link.Fill(50);
            request.body = link.pending.substr(0, want);
            link.pending.erase(0, want);
            {
                std::lock_guard<std::mutex> hold(m_logLock);
                m_log.push_back(request);
            }
            // Counted once logged: a test that sees the count finds the request in the log.
            ++m_requests;
            // Called without the log lock, so a slow handler holds up neither other connections
            // nor a test that reads the log.
            const HTTPReply reply = m_handler(request);
            bool ok = link.Send(reply.bytes);
            if (ok && reply.pause)
                reply.pause();
            cut = reply.cutTLS;
            if (ok && reply.closeEarly)
                break;
            std::string piece(65536, 'x');
            for (uint64_t at = 0; ok && at < reply.fill; at += piece.size()) {
                // The last piece may be shorter: a fill of 70000 goes out as 65536 and then 4464
                // bytes.
                const uint64_t n = reply.fill - at < piece.size() ? reply.fill - at : piece.size();
                // With the pattern off, the block of 'x' made above goes out unchanged, which
                // saves working out each byte.
                for (uint64_t i = 0; reply.fillPattern && i < n; ++i)
                    piece[i] = PatternByte(at + i);
                ok = link.Send(piece.data(), size_t(n));
            }
            if (!ok || reply.close)
                break;
        }
        if (link.ssl) {
            // Leaving out the close notice makes the end look like a broken connection, which a
            // TLS client can tell from a regular end.
            if (!cut)
                SSL_shutdown(link.ssl);
            SSL_free(link.ssl);
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    Handler m_handler;
    SSL_CTX* m_tls = nullptr;
    Acceptor m_acceptor;
    std::atomic<int> m_requests{0};
    std::mutex m_logLock;
    std::vector<HTTPRequest> m_log;
};

// An HTTP CONNECT proxy that tunnels to 127.0.0.1 only.
class ConnectProxy
{
public:
    ~ConnectProxy() { Stop(); }
    bool Start()
    {
        return m_acceptor.Start([this](int fd) { Serve(fd); });
    }
    void Stop() { m_acceptor.Stop(); }
    uint16_t Port() const { return m_acceptor.Port(); }
    // Counts tunnels that reached their upstream; refused ones are left out.
    int Tunnels() const { return m_tunnels.load(); }
    // Recorded before the upstream connection is tried, so it shows the target even when that
    // fails.
    std::string LastTarget()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_last;
    }

private:
    void Serve(int fd)
    {
        Link link;
        link.fd = fd;
        size_t end;
        // Each wait is at most two seconds, and a single one without data gives up on the client.
        while ((end = link.pending.find("\r\n\r\n")) == std::string::npos)
            if (!link.Fill(2000))
                return;
        const std::string line = link.pending.substr(0, link.pending.find("\r\n"));
        if (line.rfind("CONNECT ", 0) != 0)
            return;
        // Takes what stands between "CONNECT " and the next space: in "CONNECT a:443 HTTP/1.1"
        // that space is at 13, which leaves the 5 characters "a:443".
        const std::string target = line.substr(8, line.find(' ', 8) - 8);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_last = target;
        }
        // Only the port after the last colon is used. The host name is recorded but not resolved,
        // so a test can name any host and still reach a local server.
        const uint16_t port = uint16_t(std::atoi(target.substr(target.rfind(':') + 1).c_str()));
        const int upstream = ConnectLoopback(port);
        if (upstream < 0) {
            SendAll(fd, "HTTP/1.0 502 Bad Gateway\r\n\r\n", 28);
            return;
        }
        // Raised before the success line goes out, so a client that has its answer also finds the
        // tunnel counted.
        ++m_tunnels;
        // The length is written out by hand and has to change along with the text; the same goes
        // for the 502 reply above.
        SendAll(fd, "HTTP/1.0 200 Connection established\r\n\r\n", 39);
        // A client may send its first tunnel bytes together with the request. They are already in
        // the buffer, so the loop below would not see them.
        const std::string rest = link.pending.substr(end + 4);
        if (!rest.empty())
            SendAll(upstream, rest.data(), rest.size());
        char buffer[65536];
        while (!m_acceptor.Stopping()) {
            // With the client at 0 and the upstream at 1, index 1 - i is the opposite side, and
            // one loop serves both directions.
            pollfd entries[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (::poll(entries, 2, 50) <= 0)
                continue;
            bool done = false;
            for (int i = 0; i < 2 && !done; ++i) {
                // A hangup or an error may come without input; recv has to run then too, so that
                // the end is noticed.
                if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = ::recv(entries[i].fd, buffer, sizeof buffer, 0);
                // The end of either side ends the whole tunnel; it is not passed on as a
                // half-close.
                if (got <= 0 || !SendAll(entries[1 - i].fd, buffer, size_t(got)))
                    done = true;
            }
            if (done)
                break;
        }
        ::close(upstream);
    }

    Acceptor m_acceptor;
    std::atomic<int> m_tunnels{0};
    std::mutex m_lock;
    std::string m_last;
};

// An FTP server of files in memory: user/pass, type i, pasv (announcing a
// foreign address, so a client must connect to the host it knows), size,
// rest, retr, PWD, quit.
class FTPServer
{
public:
    ~FTPServer() { Stop(); }
    bool Start(std::map<std::string, std::string> files, std::string user = "anonymous", std::string password = "")
    {
        m_files = std::move(files);
        m_user = std::move(user);
        m_password = std::move(password);
        return m_acceptor.Start([this](int fd) { Serve(fd); });
    }
    void Stop() { m_acceptor.Stop(); }
    uint16_t Port() const { return m_acceptor.Port(); }
    int Connections() const { return m_acceptor.Connections(); }
    // Each retrieval sends this many bytes, runs the pause, then the rest.
    void SetPause(size_t after, std::function<void()> pause)
    {
        // Workers read both values without a lock, so they must be set before a retrieval starts.
        m_pauseAfter = after;
        m_pause = std::move(pause);
    }
    // Holds full command lines with their arguments, in order of arrival over all connections.
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_commands;
    }

private:
    // Runs one control connection. The passive listener, the restart offset and the user name are
    // local, so sessions do not affect each other; only the command log is shared.
    void Serve(int fd)
    {
        Link link;
        link.fd = fd;
        auto reply = [&](const std::string& text) { return link.Send(text + "\r\n"); };
        // The dash marks a reply that goes on, so a client has to read up to the line with a space
        // after the code. The login reply does the same.
        reply("220-Welcome");
        reply("220 ready");
        // Listening socket for the next transfer, or -1 when no pasv is in effect.
        int data = -1;
        uint64_t rest = 0;
        std::string user;
        while (!m_acceptor.Stopping()) {
            size_t end;
            while ((end = link.pending.find("\r\n")) == std::string::npos && !link.closed && !m_acceptor.Stopping())
                link.Fill(50);
            if (end == std::string::npos)
                break;
            const std::string line = link.pending.substr(0, end);
            link.pending.erase(0, end + 2);
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_commands.push_back(line);
            }
            // Compared as sent, letter case included: "user" is known, "USER" gets the 502 reply,
            // and PWD is expected in capitals.
            const std::string verb = line.substr(0, line.find(' '));
            const std::string argument = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "user") {
                user = argument;
                reply("331 password please");
            } else if (verb == "pass") {
                reply(user == m_user && argument == m_password ? "230-Hello\r\n230 logged in" : "530 no");
            } else if (verb == "type") {
                reply("200 ok");
            } else if (verb == "PWD") {
                reply("257 \"/\"");
            } else if (verb == "pasv") {
                uint16_t port = 0;
                // A repeated pasv replaces the old listener, which would otherwise stay open.
                if (data >= 0)
                    ::close(data);
                data = ListenLoopback(port);
                // The port travels as high and low byte: 40000 becomes 156,64, since 156 * 256 +
                // 64 = 40000.
                reply("227 Entering Passive Mode (10,0,0,1," + std::to_string(port >> 8) + "," +
                      std::to_string(port & 255) + ")");
            } else if (verb == "size") {
                auto found = m_files.find(argument);
                reply(found == m_files.end() ? "550 no such file" : "213 " + std::to_string(found->second.size()));
            } else if (verb == "rest") {
                rest = std::stoull(argument);
                reply("350 restarting");
            } else if (verb == "retr") {
                auto found = m_files.find(argument);
                // A retrieval needs a pasv before it. On this refusal the listener and the offset
                // are kept for the next attempt.
                if (found == m_files.end() || data < 0) {
                    reply("550 no");
                    continue;
                }
                reply("150 sending");
                // Bounds the wait for a client that asks for a file but does not open the data
                // connection.
                if (WaitReadable(data, 5000)) {
                    const int peer = ::accept4(data, nullptr, nullptr, SOCK_CLOEXEC);
                    if (peer >= 0) {
                        const std::string& bytes = found->second;
                        size_t at = size_t(rest);
                        // Pauses only if something is left to send afterwards. For 100 bytes with
                        // offset 20 and a pause after 50, bytes 20 to 69 go out, the pause runs,
                        // and 70 to 99 follow.
                        if (m_pause && at + m_pauseAfter < bytes.size()) {
                            SendAll(peer, bytes.data() + at, m_pauseAfter);
                            at += m_pauseAfter;
                            m_pause();
                        }
                        // An offset at or past the end sends nothing; without this test the
                        // unsigned subtraction would wrap around to a huge length.
                        if (at < bytes.size())
                            SendAll(peer, bytes.data() + at, bytes.size() - at);
                        ::close(peer);
                    }
                }
                ::close(data);
                // Listener and offset serve one transfer only, so the next one needs its own pasv
                // and, to resume, its own rest.
                data = -1;
                rest = 0;
                reply("226 done");
            } else if (verb == "quit") {
                reply("221 bye");
                break;
            } else {
                reply("502 unknown");
            }
        }
        if (data >= 0)
            ::close(data);
    }

    Acceptor m_acceptor;
    size_t m_pauseAfter = 0;
    std::function<void()> m_pause;
    // Not changed after Start, so the workers search it without a lock.
    std::map<std::string, std::string> m_files;
    std::string m_user, m_password;
    std::mutex m_lock;
    std::vector<std::string> m_commands;
};

// A test CA and a certificate it signs for localhost and 127.0.0.1, made
// with the openssl tool once per test program.
class TestCertificates
{
public:
    // The object is made on first use and lives until the program ends, so later tests share the
    // same files.
    static TestCertificates& Get()
    {
        static TestCertificates certificates;
        return certificates;
    }
    // Has to be checked before the paths are used, since those are filled in even when a step
    // failed.
    bool ok = false;
    std::string ca, cert, key, otherCert, otherKey;

private:
    TestCertificates() : m_folder("vosk-net-tls")
    {
        const std::string& f = m_folder.Path();
        // Each temporary stream is closed at the end of its statement, so the openssl runs below
        // find complete files.
        std::ofstream(f + "/localhost.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        // A certificate from the same CA for a different host, so a test can have a valid chain
        // with a name that does not match.
        std::ofstream(f + "/other.ext") << "subjectAltName=DNS:elsewhere.example\n";
        // The CA has to come first because both leaf certificates are signed with its key; the
        // first failure skips the rest.
        ok = MakeCA() && MakeLeaf("localhost") && MakeLeaf("other");
        ca = f + "/ca.pem";
        cert = f + "/localhost.pem";
        key = f + "/localhost.key";
        otherCert = f + "/other.pem";
        otherKey = f + "/other.key";
    }
    // Makes a self-signed certificate marked as a CA, which clients need to accept it as an
    // issuer. The key is stored without a passphrase, so the tool does not stop to ask for one.
    bool MakeCA()
    {
        const std::string f = m_folder.Path() + "/ca";
        return nettest::Run({"openssl",
                             "req",
                             "-x509",
                             "-newkey",
                             "ec",
                             "-pkeyopt",
                             "ec_paramgen_curve:prime256v1",
                             "-nodes",
                             "-keyout",
                             f + ".key",
                             "-out",
                             f + ".pem",
                             "-days",
                             "2",
                             "-subj",
                             "/CN=net test CA",
                             "-addext",
                             "basicConstraints=critical,CA:TRUE",
                             "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
    }
    // Works in two steps: the first makes a key and a signing request, the second has the CA sign
    // it. The host names come from the .ext file, which is read at signing and so must exist by
    // then.
    bool MakeLeaf(const std::string& name)
    {
        const std::string& folder = m_folder.Path();
        const std::string f = folder + "/" + name;
        return nettest::Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", f + ".key", "-out", f + ".csr", "-subj", "/CN=" + name}) == 0 &&
               nettest::Run({"openssl", "x509", "-req", "-in", f + ".csr", "-CA", folder + "/ca.pem", "-CAkey",
                             folder + "/ca.key", "-CAcreateserial", "-out", f + ".pem", "-days", "2", "-extfile",
                             folder + "/" + name + ".ext"}) == 0;
    }
    // Holds the keys and certificates, so the paths handed out depend on it.
    nettest::TempFolder m_folder;
};

} // namespace localserver
