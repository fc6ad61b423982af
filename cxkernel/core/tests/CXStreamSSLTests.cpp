/*
 * Drives TLS client streams against real openssl s_server processes, and HTTP CONNECT tunnels
 * against a proxy thread in the test itself, all over loopback. Certificates are generated once
 * per process and shared by the fixture's tests, which are skipped when that failed. A typical
 * test starts a server, reads the port it was given, attaches a TLS stream to a connected
 * transport stream and then checks bytes, error codes and flags. The server reverses each line, so
 * a correct answer shows that the data was decrypted, worked on and sent back. The tunnel tests
 * near the end check the request sent to the proxy and how refusals are reported.
 */
#include "NetTestSupport.h"

#include "net/CXOpenSSLLocks.h"
#include "net/CXSSLContext.h"
#include "net/CXSocketAddress.h"
#include "net/CXStreamProxyHTTP.h"
#include "net/CXStreamSSL.h"
#include "text/CXString.h"
#include "net/CXStreamTCP.h"

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>
#include <future>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Certificates made for the run with the openssl tool: a test CA, a server
// certificate it signs for localhost and 127.0.0.1, one it signs for another
// host, and a localhost certificate signed by a CA nobody trusts.
class Certificates
{
public:
    // The function-local static makes the certificates at the first call and keeps the object,
    // with its folder member, until the process exits, so the references and paths handed out stay
    // valid for each test.
    static Certificates& Get()
    {
        static Certificates certificates;
        return certificates;
    }

    // Stays false unless all the openssl commands returned 0. The paths below are filled in either
    // way, so check this before using them.
    bool ok = false;
    std::string ca;
    std::string localhostCert, localhostKey;
    std::string otherCert, otherKey;
    std::string rogueCert, rogueKey;

private:
    Certificates() : m_folder("vosk-tls")
    {
        const std::string& f = m_folder.Path();
        // Each temporary stream is closed at the end of its statement, so the text is on disk
        // before the openssl processes below open the file.
        std::ofstream(f + "/localhost.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
        std::ofstream(f + "/other.ext") << "subjectAltName=DNS:elsewhere.example\n";
        // The CAs come first because signing a leaf needs the issuer's .pem and .key; the first
        // failure stops the chain. The rogue leaf reuses localhost.ext, so its names are right and
        // its issuer is the one thing wrong with it.
        ok = MakeCA("ca") && MakeCA("rogue") && MakeLeaf("localhost", "ca") && MakeLeaf("other", "ca") &&
             MakeLeaf("rogueleaf", "rogue", "localhost.ext");
        ca = f + "/ca.pem";
        localhostCert = f + "/localhost.pem";
        localhostKey = f + "/localhost.key";
        otherCert = f + "/other.pem";
        otherKey = f + "/other.key";
        rogueCert = f + "/rogueleaf.pem";
        rogueKey = f + "/rogueleaf.key";
    }

    // Makes a self-signed P-256 certificate and its key: MakeCA("ca") writes ca.key and ca.pem.
    // With -nodes the key is stored without a passphrase, so nothing prompts during the run.
    bool MakeCA(const std::string& name)
    {
        const std::string f = m_folder.Path() + "/" + name;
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
                             "/CN=" + name + " test CA",
                             "-addext",
                             "basicConstraints=critical,CA:TRUE",
                             "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
    }

    // Makes a key and a request, then has the issuer sign the request. The host names come from
    // the extension file, which defaults to the leaf's own: MakeLeaf("other", "ca") reads
    // other.ext, while the rogue leaf names localhost.ext instead. The CN is only a label here, as
    // host checks go by the subjectAltName when there is one.
    bool MakeLeaf(const std::string& name, const std::string& issuer, std::string extensions = "")
    {
        const std::string& folder = m_folder.Path();
        const std::string f = folder + "/" + name;
        if (extensions.empty())
            extensions = name + ".ext";
        return nettest::Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-keyout", f + ".key", "-out", f + ".csr", "-subj", "/CN=" + name}) == 0 &&
               nettest::Run({"openssl", "x509", "-req", "-in", f + ".csr", "-CA", folder + "/" + issuer + ".pem",
                             "-CAkey", folder + "/" + issuer + ".key", "-CAcreateserial", "-out", f + ".pem", "-days",
                             "2", "-extfile", folder + "/" + extensions}) == 0;
    }

    nettest::TempFolder m_folder;
};

// openssl s_server in its reversing mode: every line comes back reversed,
// and "CLOSE" ends the session with a TLS close.
class ReverseServer
{
public:
    // Port 0 lets the kernel pick a free port, so runs side by side do not collide; the server
    // prints its choice in the ACCEPT line. With -naccept 1 it serves a single connection, so each
    // client needs a server of its own. False means that the process did not start, did not print
    // the line in time or gave no usable port.
    bool Start(const std::vector<std::string>& certificateArguments)
    {
        std::vector<std::string> arguments = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-rev", "-naccept", "1"};
        arguments.insert(arguments.end(), certificateArguments.begin(), certificateArguments.end());
        if (!m_process.Start(arguments) || !m_process.WaitForOutput("ACCEPT 127.0.0.1:", 10000))
            return false;
        const std::string& text = m_process.Output();
        // The prefix is 17 characters long, so this is the index of the first digit.
        const size_t at = text.find("ACCEPT 127.0.0.1:") + 17;
        if (!m_process.WaitForOutput("\n", 2000))
            return false;
        port = uint16_t(std::atoi(text.c_str() + at));
        return port != 0;
    }
    void Kill() { m_process.Kill(); }
    // A peer that goes silent: the process stops until it is killed.
    void Freeze() { ::kill(m_process.Pid(), SIGSTOP); }

    // Zero until Start has succeeded.
    uint16_t port = 0;

private:
    nettest::ChildProcess m_process;
};

CXSocketAddress Loopback(uint16_t port)
{
    CXSocketAddress address;
    address.FromText("127.0.0.1", port);
    return address;
}

// A TLS client over TCP to a local server, trusting the test CA.
struct TLSClient
{
    // The order of these members matters: they are destroyed in reverse, so tls goes first, while
    // the transport and the context it was attached to still exist.
    CXSSLContext context;
    CXStreamTCP tcp;
    CXStreamSSL tls;

    // False when the CA does not load or the session cannot be attached.
    bool Connect(const Certificates& certs, uint16_t port, const char* host)
    {
        if (context.LoadCertificateFile(CXString(certs.ca.c_str())) != CXResultOK)
            return false;
        tcp.Connect(Loopback(port), 5000);
        // True does not mean that the server was verified. With a bad certificate this still
        // succeeds, and the refusal shows at the first read.
        return tls.Attach(&context, &tcp, true, host);
    }
};

// Gives 1023 letters that depend on both the line number and the position; with the newline a line
// is 1024 bytes. Line(0) starts "aho" and Line(1) starts "fmt", since 31 % 26 moves each line on
// by 5 letters. A lost or swapped neighbour therefore fails the comparison, though the pattern
// repeats after 26 lines.
std::string Line(int i)
{
    std::string line(1023, 'a');
    for (size_t k = 0; k < line.size(); ++k)
        line[k] = char('a' + (i * 31 + int(k) * 7) % 26);
    return line;
}

class CXStreamSSLTest : public ::testing::Test
{
protected:
    // A skip in SetUp keeps the test body from running, so a machine without a working openssl
    // tool reports skipped tests and not failed ones.
    void SetUp() override
    {
        if (!Certificates::Get().ok)
            GTEST_SKIP() << "the openssl tool could not make the test certificates";
    }
    // Initialised when the fixture is constructed, which is before SetUp: the first test of the
    // fixture pays for making the certificates.
    const Certificates& certs = Certificates::Get();
};

TEST_F(CXStreamSSLTest, ExchangesOneMebibyteWithTheServerItNames)
{
    // The default certificate names another host; only a client that sends
    // the server name "localhost" is given the certificate that verifies.
    ReverseServer server;
    ASSERT_TRUE(server.Start({"-cert", certs.otherCert, "-key", certs.otherKey, "-servername", "localhost", "-cert2",
                              certs.localhostCert, "-key2", certs.localhostKey}));
    TLSClient client;
    ASSERT_TRUE(client.Connect(certs, server.port, "localhost"));
    CXStreamTCP& tcp = client.tcp;
    CXStreamSSL& tls = client.tls;
    ASSERT_TRUE(tcp.IsOpen());
    EXPECT_TRUE(tls.IsOpen());
    EXPECT_TRUE(tcp.GetFlags() & CXStreamTCPState);

    // 16 MiB each way: more than both sockets buffer, so the writer blocks
    // sending while the server blocks sending back, and only a reader that
    // never waits to send keeps the exchange going.
    constexpr int kLines = 16384; // lines of 1024 bytes
    // Writes from a second thread while this one reads from the same stream. It gives up once the
    // stream has failed. Until the join below, nothing may return from the test, an ASSERT
    // included: destroying a joinable std::thread terminates the process.
    std::thread writer([&] {
        for (int i = 0; i < kLines && !tls.HasFailed(); ++i) {
            const std::string line = Line(i) + "\n";
            tls.Write(line.data(), line.size());
        }
    });
    std::string expected;
    std::string got(1024, '\0');
    int matched = 0;
    for (int i = 0; i < kLines; ++i) {
        // The read is expected to fill the whole line, so a short count means that the session
        // ended or failed.
        if (tls.ReadBytes(got.data(), got.size()) != got.size())
            break;
        // The server reverses the text of a line but leaves the newline last: "abc\n" comes back
        // as "cba\n".
        expected = Line(i);
        std::reverse(expected.begin(), expected.end());
        expected += "\n";
        // Adds 1 for a match and 0 otherwise. The loop goes on after a mismatch, so the final
        // count tells how many lines were right.
        matched += got == expected;
    }
    if (matched != kLines)
        server.Kill(); // frees a writer still waiting on the server
    writer.join();
    EXPECT_EQ(matched, kLines);
    EXPECT_EQ(tls.GetError(), CXResultOK);

    // "CLOSE" makes the server end the session cleanly: end of data.
    tls.Write("CLOSE\n", 6);
    char byte;
    // The error and the flag belong together here: a TLS close from the server is a regular end,
    // unlike the cut connection tested further down, which gives a different error and no end
    // flag.
    EXPECT_EQ(tls.ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(tls.GetError(), CXResultEndOfData);
    EXPECT_TRUE(tls.GetFlags() & CXStreamEndReached);
    tls.Close();
    EXPECT_FALSE(tls.IsOpen());
    // Closing the TLS stream also closes the transport it was attached to.
    EXPECT_FALSE(tcp.HasSocket());
}

// Each case has one fault only, in the name or in the issuer, so a refusal cannot be put down to
// something else.
TEST_F(CXStreamSSLTest, RefusesServersItCannotVerify)
{
    struct Case
    {
        const char* what;
        std::string cert, key;
        const char* host;
    };
    const Case cases[] = {
        {"a certificate for another host", certs.localhostCert, certs.localhostKey, "elsewhere.example"},
        {"an address the certificate does not name", certs.otherCert, certs.otherKey, "127.0.0.1"},
        {"an issuer nobody trusts", certs.rogueCert, certs.rogueKey, "localhost"},
    };
    for (const Case& c : cases) {
        // A new server for each case, as it takes just one connection.
        ReverseServer server;
        ASSERT_TRUE(server.Start({"-cert", c.cert, "-key", c.key})) << c.what;
        TLSClient client;
        ASSERT_TRUE(client.Connect(certs, server.port, c.host)) << c.what;
        // The attach has succeeded by now; the refusal is looked for once data is to move. The
        // result of the write is left unchecked, and the read below has to deliver nothing.
        client.tls.Write("hello\n", 6);
        char buffer[6];
        EXPECT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 0u) << c.what;
        EXPECT_EQ(client.tls.GetError(), CXResultFailed) << c.what;
        // A refused server must not look like a regular end of data, or a caller could take the
        // failure for a complete, empty answer.
        EXPECT_FALSE(client.tls.GetFlags() & CXStreamEndReached) << c.what;
    }
    // The address itself verifies when the certificate names it.
    ReverseServer server;
    // The counterpart to the cases above: the same client steps now get an answer, so the refusals
    // come from the certificates and not from the setup. The host is matched against the IP entry
    // of the subjectAltName.
    ASSERT_TRUE(server.Start({"-cert", certs.localhostCert, "-key", certs.localhostKey}));
    TLSClient client;
    ASSERT_TRUE(client.Connect(certs, server.port, "127.0.0.1"));
    client.tls.Write("hello\n", 6);
    char buffer[6];
    EXPECT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "olleh\n");
}

TEST_F(CXStreamSSLTest, AConnectionCutWithoutATLSCloseIsAFailure)
{
    ReverseServer server;
    ASSERT_TRUE(server.Start({"-cert", certs.localhostCert, "-key", certs.localhostKey}));
    TLSClient client;
    ASSERT_TRUE(client.Connect(certs, server.port, "localhost"));
    // A full exchange first, so that the handshake is over and the cut falls into an established
    // session.
    client.tls.Write("ping\n", 5);
    char buffer[5];
    ASSERT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 5u);
    // The killed process sends no TLS close; its kernel merely ends the TCP connection. To the
    // client this could be a truncated answer, so it has to be told apart from a real end of data.
    server.Kill();
    EXPECT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 0u);
    EXPECT_EQ(client.tls.GetError(), CXResultBrokenPipe);
    EXPECT_FALSE(client.tls.GetFlags() & CXStreamEndReached);
}

TEST_F(CXStreamSSLTest, PartialReadsReturnWhatHasArrived)
{
    ReverseServer server;
    ASSERT_TRUE(server.Start({"-cert", certs.localhostCert, "-key", certs.localhostKey}));
    TLSClient client;
    ASSERT_TRUE(client.Connect(certs, server.port, "localhost"));
    // Bounded, so a read that waits for the whole buffer ends the test.
    client.tcp.SetReceiveTimeout(3000);
    // The second argument selects the bits to change and the first gives their new values, so
    // passing 0 with the same mask further down clears the flag again.
    client.tls.SetFlags(CXStreamTCPState, CXStreamTCPState);
    EXPECT_TRUE(client.tls.GetFlags() & CXStreamTCPState);
    client.tls.Write("ping\n", 5);
    char buffer[100];
    // Asks for 100 bytes and gets the 5 that the server sent; without the flag the read would wait
    // for the rest.
    EXPECT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 5u);
    EXPECT_EQ(std::string(buffer, 5), "gnip\n");
    EXPECT_EQ(client.tls.GetError(), CXResultOK);
    // Off again, a read fills the buffer it is given.
    client.tls.SetFlags(0, CXStreamTCPState);
    // The server answers line by line, so the 8 bytes may arrive in two pieces that the read has
    // to join.
    client.tls.Write("abc\ndef\n", 8);
    EXPECT_EQ(client.tls.ReadBytes(buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "cba\nfed\n");
}

TEST_F(CXStreamSSLTest, CloseFromAnotherThreadEndsABlockedReadWithoutThePeer)
{
    ReverseServer server;
    ASSERT_TRUE(server.Start({"-cert", certs.localhostCert, "-key", certs.localhostKey}));
    TLSClient client;
    ASSERT_TRUE(client.Connect(certs, server.port, "localhost"));
    // Completes the handshake first, so that the read below waits for data and not for a step of
    // the handshake.
    client.tls.Write("ping\n", 5);
    char buffer[5];
    ASSERT_EQ(client.tls.ReadBytes(buffer, sizeof buffer), 5u);
    // The server sends nothing more, nor answers the close: the read blocks
    // until the close, which needs nothing of the peer.
    server.Freeze();
    // A stopped process keeps its socket open, so the client sees neither data nor an end of the
    // connection. Both calls run through std::async because either could hang, and the main thread
    // must stay free to time them.
    auto reader = std::async(std::launch::async, [&] { return client.tls.ReadBytes(buffer, 1); });
    // Gives the reader time to block. Should the close come first all the same, the results
    // expected below are unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto closer = std::async(std::launch::async, [&] { return client.tls.Close(); });
    // The two waits are bounded and their results kept, so that a hang is reported as a failure.
    // The futures wait for their threads when destroyed, which is why the server has to be killed
    // before the test can leave after a timeout.
    const bool closed = closer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const bool ended = reader.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!closed || !ended)
        server.Kill(); // free them, so that the test can end
    EXPECT_TRUE(closed) << "the close waited for the peer";
    EXPECT_TRUE(ended) << "the read stayed blocked after the close";
    EXPECT_EQ(reader.get(), 0u);
    EXPECT_EQ(closer.get(), CXResultOK);
    EXPECT_FALSE(client.tls.IsOpen());
}

TEST_F(CXStreamSSLTest, FailsClosedWithoutTrust)
{
    // The listener is never asked to accept. The kernel completes the connection on its own, which
    // is enough for an open transport, and the attaches below have to be refused without a word
    // from a peer.
    CXStreamTCP listener;
    listener.Listen(0, true);
    CXSocketAddress local;
    listener.GetLocalAddress(local);
    CXStreamTCP tcp;
    tcp.Connect(local, 5000);
    ASSERT_TRUE(tcp.IsOpen());

    // A certificate file that does not load leaves the context trusting nothing.
    {
        CXSSLContext context;
        EXPECT_EQ(context.LoadCertificateFile(CXString((certs.ca + ".missing").c_str())), CXResultBadFormat);
        CXStreamSSL tls;
        EXPECT_FALSE(tls.Attach(&context, &tcp, true, "localhost"));
        EXPECT_EQ(tls.GetError(), CXResultFailed);
        EXPECT_FALSE(tls.IsOpen());
    }
    // Nor does a system store that is not there.
    {
        // The values are copied because setenv may invalidate what getenv returned. The pointers
        // are afterwards only compared with null, to tell a variable that was unset from one that
        // was empty.
        const char* file = std::getenv("SSL_CERT_FILE");
        const char* folder = std::getenv("SSL_CERT_DIR");
        const std::string savedFile = file ? file : "";
        const std::string savedFolder = folder ? folder : "";
        ::setenv("SSL_CERT_FILE", "/nonexistent/vosk-ca.pem", 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent/vosk-certs", 1);
        // No certificate file is loaded into this context, so trust could only come from the
        // system store, which OpenSSL looks up through the two variables set above.
        CXSSLContext context;
        CXStreamSSL tls;
        EXPECT_FALSE(tls.Attach(&context, &tcp, true, "localhost"));
        EXPECT_EQ(tls.GetError(), CXResultFailed);
        // The environment belongs to the whole process, so it is put back for the tests that
        // follow. The checks above are EXPECTs, which do not return early, so this point is
        // reached even when they fail.
        file ? (void)::setenv("SSL_CERT_FILE", savedFile.c_str(), 1) : (void)::unsetenv("SSL_CERT_FILE");
        folder ? (void)::setenv("SSL_CERT_DIR", savedFolder.c_str(), 1) : (void)::unsetenv("SSL_CERT_DIR");
    }
    // A client must say which host it expects.
    {
        CXSSLContext context;
        context.LoadCertificateFile(CXString(certs.ca.c_str()));
        CXStreamSSL tls;
        // The CA is loaded this time, so only the host is missing, and the error differs from the
        // one for missing trust.
        EXPECT_FALSE(tls.Attach(&context, &tcp, true, nullptr));
        EXPECT_EQ(tls.GetError(), CXResultInvalidArgument);
    }
}

TEST(CXStreamSSL, DetachedStreamMovesNothing)
{
    CXStreamSSL tls;
    EXPECT_EQ(tls.GetFlags(), 0x043u);
    char byte = 'x';
    EXPECT_EQ(tls.Write(&byte, 1), 0u);
    EXPECT_EQ(tls.GetError(), CXResultWrongState);
    // A second stream, so that the error seen after the read cannot be left over from the write.
    CXStreamSSL other;
    EXPECT_EQ(other.ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(other.GetError(), CXResultWrongState);
    CXSSLContext context;
    EXPECT_FALSE(other.Attach(&context, nullptr, true, "localhost"));
    EXPECT_FALSE(other.IsOpen());
    // Closing a stream that was never attached is no error.
    EXPECT_EQ(other.Close(), CXResultOK);
}

TEST(CXOpenSSLLocks, CountsUsersAndGatesTheVersion)
{
    // Counts are compared with this starting value and not with 0, since other users may already
    // exist in the process.
    const uint32_t before = CXOpenSSLLocks::UseCount();
    {
        // A context counts as one user for as long as it lives; the explicit Acquire adds another
        // and needs its own Release.
        CXSSLContext context;
        EXPECT_EQ(CXOpenSSLLocks::UseCount(), before + 1);
        CXOpenSSLLocks::Acquire();
        EXPECT_EQ(CXOpenSSLLocks::UseCount(), before + 2);
        CXOpenSSLLocks::Release();
    }
    EXPECT_EQ(CXOpenSSLLocks::UseCount(), before);
    // The library in use has to pass the gate itself. The fixed numbers below lie on both sides of
    // the limit: 0x1010000F is refused and 0x1010100F accepted.
    EXPECT_TRUE(CXOpenSSLLocks::IsSupportedVersion(CXOpenSSLLocks::LibraryVersion()));
    EXPECT_TRUE(CXOpenSSLLocks::IsSupportedVersion(0x1010100Full)); // 1.1.1
    EXPECT_TRUE(CXOpenSSLLocks::IsSupportedVersion(0x30000000ull));
    EXPECT_FALSE(CXOpenSSLLocks::IsSupportedVersion(0x1000107Full)); // 1.0.1g
    EXPECT_FALSE(CXOpenSSLLocks::IsSupportedVersion(0x1010000Full)); // 1.1.0
}

// A small HTTP proxy for CONNECT over plain sockets: it answers with the reply
// it is given and, for a 200, relays bytes between the client and 127.0.0.1 at
// the asked port. One thread does all of it, so no socket is closed while
// another thread still waits on it; each side's end of data is passed on to
// the other as a half-close.
class TestProxy
{
public:
    // Binds to port 0 and asks getsockname which port was given. If any step fails, port stays 0
    // and no thread is started, which the destructor allows for. The thread starts last, once the
    // listener is ready.
    explicit TestProxy(std::string reply) : m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = LoopbackAddress(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Setting m_stop first makes Relay leave at its next pass, within about 100 ms when idle. The
    // listener is closed only after the join, since its number could otherwise be reused while the
    // thread still works with it.
    ~TestProxy()
    {
        m_stop = true;
        // Shutting the listener down wakes the blocked accept.
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // Returns a copy made under the lock, because the proxy thread writes the text. It is empty
    // until a request has been read.
    std::string Request() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_request;
    }

    uint16_t port = 0;
    std::atomic<int> accepted{0};

private:
    static sockaddr_in LoopbackAddress(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    // send may take only part of the bytes, so this repeats until all are gone. MSG_NOSIGNAL turns
    // a closed peer into an error return; without it SIGPIPE would end the test process.
    static bool SendAll(int socket, const char* bytes, size_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(socket, bytes, n, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            n -= size_t(sent);
        }
        return true;
    }

    // Serves one client and then ends the thread, so each tunnel needs a proxy of its own.
    void Serve()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        ++accepted;
        std::string header;
        char byte;
        // Reads single bytes so as to stop right after the blank line: whatever follows belongs to
        // the tunnelled stream and has to be left for Relay. A client that hangs up or sends 4096
        // bytes without a blank line ends the loop too.
        while (header.size() < 4096 && header.find("\r\n\r\n") == std::string::npos && ::recv(client, &byte, 1, 0) == 1)
            header.push_back(byte);
        {
            // Stored before the reply goes out, so a test that has seen the reply finds the whole
            // request.
            std::lock_guard<std::mutex> hold(m_lock);
            m_request = header;
        }
        SendAll(client, m_reply.data(), m_reply.size());
        // Compares the 12 characters up to the end of the status code. For other replies the
        // client is closed straight away.
        if (m_reply.compare(0, 12, "HTTP/1.0 200") == 0) {
            // In "CONNECT localhost:43211 HTTP/1.0" the first colon stands before the port, and
            // atoi stops at the space after it. The host name is not used.
            const size_t colon = header.find(':');
            const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = LoopbackAddress(uint16_t(std::atoi(header.c_str() + colon + 1)));
            if (target >= 0 && ::connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                Relay(client, target);
            if (target >= 0)
                ::close(target);
        }
        ::close(client);
    }

    // Until both directions have ended (or the proxy is stopped).
    void Relay(int client, int target)
    {
        // Index 0 is the direction from client to target and index 1 the way back; the arrays
        // below follow the same order.
        const int from[2] = {client, target};
        const int to[2] = {target, client};
        bool open[2] = {true, true};
        char buffer[16384];
        while ((open[0] || open[1]) && !m_stop) {
            pollfd entries[2];
            // poll skips entries with a negative descriptor. Without this, a direction that has
            // ended would keep reporting its end and the loop would spin.
            for (int i = 0; i < 2; ++i)
                entries[i] = pollfd{open[i] ? from[i] : -1, POLLIN, 0};
            // The timeout of 100 ms brings the loop back to check m_stop even when neither side
            // sends.
            if (::poll(entries, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!open[i] || entries[i].revents == 0)
                    continue;
                const ssize_t got = ::recv(from[i], buffer, sizeof buffer, 0);
                if (got > 0 && SendAll(to[i], buffer, size_t(got)))
                    continue;
                // Reached on end of data, on a receive error and on a failed send. Only this
                // direction ends; the other can still carry the rest of its data.
                open[i] = false;
                ::shutdown(to[i], SHUT_WR);
            }
        }
    }

    std::string m_reply;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::string m_request;
    std::thread m_thread;
};

TEST_F(CXStreamSSLTest, TLSThroughTheProxyTunnel)
{
    ReverseServer server;
    ASSERT_TRUE(server.Start({"-cert", certs.localhostCert, "-key", certs.localhostKey}));
    TestProxy proxy("HTTP/1.0 200 Connection established\r\nProxy-Agent: test\r\n\r\n");
    CXStreamProxyHTTP tunnel;
    tunnel.Connect("localhost", server.port, Loopback(proxy.port));
    ASSERT_TRUE(tunnel.IsOpen());
    EXPECT_EQ(tunnel.GetError(), CXResultOK);
    // The request is compared byte for byte, so the space after HTTP/1.0 is part of what is
    // expected.
    EXPECT_EQ(proxy.Request(), "CONNECT localhost:" + std::to_string(server.port) + " HTTP/1.0 \r\n\r\n");

    CXSSLContext context;
    context.LoadCertificateFile(CXString(certs.ca.c_str()));
    CXStreamSSL tls;
    // The tunnel takes the place of the TCP stream. The name to verify is that of the server
    // behind the proxy, as the proxy only passes the TLS bytes on.
    ASSERT_TRUE(tls.Attach(&context, &tunnel, true, "localhost"));
    tls.Write("tunnel\n", 7);
    char buffer[7];
    ASSERT_EQ(tls.ReadBytes(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "lennut\n");
    tls.Close();
}

TEST(CXStreamProxyHTTP, RefusedOrMalformedRepliesCloseTheTunnel)
{
    struct Case
    {
        const char* reply;
        CXResult error;
    };
    const Case cases[] = {
        {"HTTP/1.0 403 Forbidden\r\n\r\n", CXResultFailed},
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", CXResultFailed},
        {"SSH-2.0-OpenSSH\r\n\r\n", CXResultFailed},
        // LF LF is not the blank line the tunnel waits for; the proxy then hangs up.
        {"HTTP/1.0 200 OK\n\n", CXResultEndOfData},
    };
    for (const Case& c : cases) {
        TestProxy proxy(c.reply);
        CXStreamProxyHTTP tunnel;
        tunnel.Connect("example.test", 443, Loopback(proxy.port));
        EXPECT_FALSE(tunnel.IsOpen()) << c.reply;
        // A refused tunnel must not keep its connection to the proxy either.
        EXPECT_FALSE(tunnel.HasSocket()) << c.reply;
        EXPECT_EQ(tunnel.GetError(), c.error) << c.reply;
    }
}

TEST(CXStreamProxyHTTP, RefusesAHostWithALineBreak)
{
    // The reply is a success on purpose: a host that got through would open the tunnel and be
    // noticed.
    TestProxy proxy("HTTP/1.0 200 OK\r\n\r\n");
    // A line break would end the request line early and let the rest of the name stand as a header
    // of its own. An empty name is refused with the same error.
    for (const char* host : {"evil.test\r\nX-Injected: 1", "evil.test\n", ""}) {
        CXStreamProxyHTTP tunnel;
        tunnel.Connect(host, 443, Loopback(proxy.port));
        EXPECT_FALSE(tunnel.IsOpen());
        EXPECT_EQ(tunnel.GetError(), CXResultInvalidArgument);
    }
    // The names have to be refused before a connection is made, so the proxy has not seen a
    // client.
    EXPECT_EQ(proxy.accepted.load(), 0);
}

} // namespace
