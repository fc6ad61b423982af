#include "HolvarComandLineUtil_Endpoint.h"
#include "NetTestSupport.h"
#include "net/CXStreamTCP.h"
#include "net/CXTCPServerDaemon.h"
#include "net/DatabaseIPC.h"
#include "TestSupport.h"
#include "tasks/CXTaskHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Replies are read up to and with "= DONE =\r\n"; what came after waits for
// the next call.
std::string ReadReply(int fd)
{
    static std::map<int, std::string> buffered;
    std::string& reply = buffered[fd];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reply.find("= DONE =\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) != 1)
            continue;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
    }
    const size_t end = reply.find("= DONE =\r\n");
    std::string one = end == std::string::npos ? reply : reply.substr(0, end + 10);
    reply.erase(0, one.size());
    if (reply.empty())
        buffered.erase(fd);
    return one;
}

void Send(int fd, const std::string& text)
{
    ASSERT_EQ(::send(fd, text.data(), text.size(), 0), ssize_t(text.size()));
}

size_t OpenDescriptors()
{
    size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

TEST(CommandEndpoint, AnswersEachLineAndKeepsSessionsApart)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    ASSERT_NE(daemon.Port(), 0);
    const int a = nettest::ConnectLoopback(daemon.Port());
    const int b = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Send(a, "version\r\n");
    EXPECT_EQ(ReadReply(a),
              "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    // LF and CR each end a line: two commands, two replies.
    Send(a, "set mine echo x\nprint mine\r");
    EXPECT_EQ(ReadReply(a), "; <NULL> : set \"mine\" \"echo\" \"x\"\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    EXPECT_EQ(ReadReply(a), "; <NULL> : print \"mine\"\r\n+ <NULL> : x \r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    Send(b, "helpme\n");
    EXPECT_EQ(ReadReply(b), "; <NULL> : helpme\r\n- <NULL> : Invalid argument specified: helpme\r\n"
                            "OK (1 Errors, 0 Warnings)\r\n= DONE =\r\n");
    // The other session's named log is not this one's.
    Send(b, "print mine\n");
    EXPECT_EQ(ReadReply(b), "; <NULL> : print \"mine\"\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    // A last line without a line end is answered when the client stops sending.
    Send(b, "echo end");
    ::shutdown(b, SHUT_WR);
    EXPECT_NE(ReadReply(b).find("+ <NULL> : end \r\n"), std::string::npos);
    ::close(a);
    ::close(b);
}

// A client finds the endpoint the way the command-line utility does: by the
// port the database's owner published in the inter-process record.
TEST(CommandEndpoint, AClientFindsThePortInTheInterProcessRecord)
{
    vosktest::TempFolder runtime("vosk-ipc-run");
    vosktest::TempFolder data("vosk-ipc-data");
    vosktest::EnvironmentGuard environment{"XDG_RUNTIME_DIR"};
    environment.Set("XDG_RUNTIME_DIR", runtime.Path().c_str());
    const std::string database = data / "assets.hdx";
    ASSERT_TRUE(IPCOpen(database.c_str(), false));
    ASSERT_TRUE(IPCAcquireOwnership());
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    IPCPublishCommandPort(daemon.Port());

    DatabaseIPCRecord record{};
    ASSERT_TRUE(IPCReadRecord(record));
    ASSERT_EQ(record.commandPort, uint32_t(daemon.Port()));
    const int fd = nettest::ConnectLoopback(uint16_t(record.commandPort));
    ASSERT_GE(fd, 0);
    Send(fd, "version\r\n");
    EXPECT_EQ(ReadReply(fd),
              "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    Send(fd, "helpme\r\n");
    EXPECT_EQ(ReadReply(fd), "; <NULL> : helpme\r\n- <NULL> : Invalid argument specified: helpme\r\n"
                             "OK (1 Errors, 0 Warnings)\r\n= DONE =\r\n");
    ::close(fd);
    IPCClose();
}

// A line over 1 MiB is answered once as too long and dropped up to its own
// end, whatever follows on it; the next line runs.
TEST(CommandEndpoint, ATooLongLineIsRefusedToItsEndAndTheSessionGoesOn)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    const size_t kLong = HolvarComandLineUtil_Endpoint::kMaxLine + 1;
    const struct
    {
        std::string tail; // what follows the long run of 'A' on the same line
        std::string ending;
    } cases[] = {
        {" echo after-long", "\r\n"},
        {"", "\n"},
        {std::string(3 * 1024 * 1024, 'B') + " echo after-more", "\r"},
    };
    for (const auto& c : cases) {
        const int fd = nettest::ConnectLoopback(daemon.Port());
        ASSERT_GE(fd, 0);
        std::thread sender([fd, &c, kLong] {
            const std::string line = std::string(kLong, 'A') + c.tail + c.ending + "echo next\r\n";
            size_t sent = 0;
            while (sent < line.size()) {
                const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += size_t(n);
            }
        });
        EXPECT_EQ(ReadReply(fd), "- <NULL> : Command line too long.\r\nOK (1 Errors, 0 Warnings)\r\n= DONE =\r\n");
        EXPECT_EQ(ReadReply(fd),
                  "; <NULL> : echo \"next\"\r\n+ <NULL> : next \r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
        sender.join();
        ::close(fd);
    }
}

// A NUL byte inside a line refuses the line: it is never cut at the NUL and
// run as the part before it.
TEST(CommandEndpoint, ALineWithANulIsRefused)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    const int fd = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(fd, 0);
    for (const std::string& line :
         {std::string("echo before\0after\r\n", 19), std::string("\0\n", 2), std::string("echo x \0", 8) + "\n"}) {
        Send(fd, line);
        EXPECT_EQ(ReadReply(fd), "- <NULL> : Command line holds a NUL character and is not run.\r\n"
                                 "OK (1 Errors, 0 Warnings)\r\n= DONE =\r\n");
    }
    Send(fd, "echo after\r\n");
    EXPECT_EQ(ReadReply(fd),
              "; <NULL> : echo \"after\"\r\n+ <NULL> : after \r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    ::close(fd);
}

// A CR LF pair split across two sends still ends one line: no empty command
// is answered in between, and a client that ends its lines with CR alone is
// answered without waiting for more.
TEST(CommandEndpoint, ALineEndSplitAcrossSendsEndsOneLine)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    const int fd = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(fd, 0);
    const std::string version =
        "; <NULL> : version\r\n+ <NULL> : Build 76401\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n";
    Send(fd, "version\r");
    EXPECT_EQ(ReadReply(fd), version);
    Send(fd, "\nversion\n");
    EXPECT_EQ(ReadReply(fd), version);
    Send(fd, "\rrem\n");
    EXPECT_EQ(ReadReply(fd), "; <NULL> : rem\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    ::close(fd);
}

// Each reply leaves in one write with TCP_NODELAY: a client asking in turn
// is never held up by the delayed acknowledgement (about 40 ms a reply when
// a reply went out in two writes).
TEST(CommandEndpoint, RepliesAreNotHeldUpByDelayedAcknowledgements)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    const int fd = nettest::ConnectLoopback(daemon.Port());
    ASSERT_GE(fd, 0);
    Send(fd, "rem\n");
    ASSERT_EQ(ReadReply(fd), "; <NULL> : rem\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
    constexpr int kAsks = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAsks; ++i) {
        Send(fd, "version\n");
        ASSERT_NE(ReadReply(fd).find("= DONE =\r\n"), std::string::npos);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d replies in %.2f ms\n", kAsks, ms);
    // Generous for a loaded machine; the stall alone would take 800 ms.
    EXPECT_LT(ms, 400.0);
    ::close(fd);
}

TEST(CommandEndpoint, ManyConnectionsLeaveNoDescriptorsOrThreadsBehind)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    const size_t before = OpenDescriptors();
    const size_t threadsBefore = HolvarComandLineUtil_Endpoint::SessionThreadCount();
    for (int i = 0; i < 1000; ++i) {
        const int fd = nettest::ConnectLoopback(daemon.Port());
        ASSERT_GE(fd, 0);
        Send(fd, "rem\n");
        ASSERT_EQ(ReadReply(fd), "; <NULL> : rem\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
        ::close(fd);
        if (i % 50 == 0)
            CXMainTaskHost().Pump();
    }
    // Finished sessions go at the daemon's main-thread step.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((daemon.EndpointCount() != 0 || OpenDescriptors() > before) && std::chrono::steady_clock::now() < deadline) {
        CXMainTaskHost().Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(daemon.EndpointCount(), 0u);
    EXPECT_LE(OpenDescriptors(), before);
    // Ended sessions' threads took the next ones: one after another, the
    // connections needed a few threads, not one each.
    EXPECT_LE(HolvarComandLineUtil_Endpoint::SessionThreadCount(), threadsBefore + 64);
}

TEST(CommandEndpoint, SessionsAtOnceEachGetAThreadAndLaterOnesReuseThem)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    constexpr int kAtOnce = 12;
    const auto burst = [&] {
        std::vector<int> fds;
        for (int i = 0; i < kAtOnce; ++i) {
            fds.push_back(nettest::ConnectLoopback(daemon.Port()));
            ASSERT_GE(fds.back(), 0);
        }
        // Every session is open before any is answered: each has its own thread.
        for (int fd : fds)
            Send(fd, "rem\n");
        for (int fd : fds)
            EXPECT_EQ(ReadReply(fd), "; <NULL> : rem\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
        for (int fd : fds)
            ::close(fd);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (daemon.EndpointCount() != 0 && std::chrono::steady_clock::now() < deadline) {
            CXMainTaskHost().Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(daemon.EndpointCount(), 0u);
    };
    burst();
    const size_t afterFirst = HolvarComandLineUtil_Endpoint::SessionThreadCount();
    EXPECT_GE(afterFirst, size_t(kAtOnce));
    for (int i = 0; i < 5; ++i)
        burst();
    // Five more bursts of the same width: the parked threads took most of
    // them (a thread still on its way back to park may be passed by one).
    EXPECT_LE(HolvarComandLineUtil_Endpoint::SessionThreadCount(), afterFirst + size_t(kAtOnce));
}

// What a client of another user saw: connected, sent a line, then got
// nothing but the end of the connection.
enum class StrangerSaw
{
    Closed = 0,
    Bytes = 1,
    NoEnd = 2,
    NoConnection = 3,
    NoOtherUser = 4,
};

// Forks a child that becomes user "nobody" and asks the endpoint a line; only
// system calls in the child, as the parent has threads.
StrangerSaw AskAsAnotherUser(uint16_t port)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(int(StrangerSaw::NoOtherUser));
        const int fd = nettest::ConnectLoopback(port);
        if (fd < 0)
            ::_exit(int(StrangerSaw::NoConnection));
        static const char line[] = "version\r\n";
        ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        for (int waited = 0; waited < 50; ++waited) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 100) != 1)
                continue;
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ::_exit(int(n > 0 ? StrangerSaw::Bytes : StrangerSaw::Closed));
        }
        ::_exit(int(StrangerSaw::NoEnd));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return StrangerSaw::NoOtherUser;
    return StrangerSaw(WEXITSTATUS(status));
}

// A peer of another user is refused on its session's own thread: it never
// gets a byte and its connection is closed, while the accept thread goes on
// serving this user's clients that came after it.
TEST(CommandEndpoint, APeerOfAnotherUserGetsNoReplyAndIsClosed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    ASSERT_NE(daemon.Port(), 0);
    for (int round = 0; round < 3; ++round) {
        const StrangerSaw saw = AskAsAnotherUser(daemon.Port());
        if (saw == StrangerSaw::NoOtherUser)
            GTEST_SKIP() << "no other user to become";
        EXPECT_EQ(saw, StrangerSaw::Closed) << "round " << round;
        const int own = nettest::ConnectLoopback(daemon.Port());
        ASSERT_GE(own, 0);
        Send(own, "rem\n");
        EXPECT_EQ(ReadReply(own), "; <NULL> : rem\r\nOK (0 Errors, 0 Warnings)\r\n= DONE =\r\n");
        ::close(own);
    }
}

TEST(CommandEndpoint, OnlyPortsOfThisUserCount)
{
    CXTCPServerDaemon daemon(0, &CreateCommandEndpoint);
    EXPECT_TRUE(IsLocalPortOfThisUser(htonl(INADDR_LOOPBACK), daemon.Port())); // the listener itself
    EXPECT_FALSE(IsLocalPortOfThisUser(htonl(INADDR_LOOPBACK), 1));            // no such socket
}

// The owner of an accepted connection's peer comes from the kernel for that
// one socket; a peer that does not exist has no owner.
TEST(CommandEndpoint, TheOwnerOfAConnectionIsItsPeersUser)
{
    CXStreamTCP listener;
    listener.Listen(0, true);
    ASSERT_TRUE(listener.HasSocket());
    CXSocketAddress local;
    ASSERT_EQ(listener.GetLocalAddress(local), CXResultOK);
    CXStreamTCP client;
    client.Connect(local, 2000);
    ASSERT_TRUE(client.HasSocket());
    std::unique_ptr<CXStreamTCP> accepted = listener.Accept();
    ASSERT_TRUE(accepted);
    CXSocketAddress acceptedLocal;
    ASSERT_EQ(accepted->GetLocalAddress(acceptedLocal), CXResultOK);

    uid_t uid = 12345;
    const ConnectionOwner owner = OwnerOfConnection(accepted->GetRemoteAddress(), acceptedLocal, uid);
    if (owner == ConnectionOwner::Unknown)
        GTEST_SKIP() << "the kernel's socket diagnostics cannot be asked here";
    EXPECT_EQ(owner, ConnectionOwner::Found);
    EXPECT_EQ(uid, ::getuid());
    EXPECT_TRUE(IsConnectionOfThisUser(accepted->GetRemoteAddress(), acceptedLocal));

    CXSocketAddress nobody = accepted->GetRemoteAddress();
    nobody.port = htons(uint16_t(nobody.Port() == 1 ? 2 : 1));
    EXPECT_EQ(OwnerOfConnection(nobody, acceptedLocal, uid), ConnectionOwner::None);
    EXPECT_FALSE(IsConnectionOfThisUser(nobody, acceptedLocal));
}

} // namespace
