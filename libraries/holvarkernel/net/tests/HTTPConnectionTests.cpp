/*
 * Checks HTTPConnection and HTTPChunkedDecoder against fixed replies, comparing the parsed state,
 * the request bytes written and the body stored. Most connection tests attach a ScriptedStream
 * holding a canned reply; the last two talk to a localserver::HTTPServer over TCP, for connection
 * reuse and for closing from another thread. The order of calls matters: attach a stream, send a
 * request if one is needed, read the response headers, then receive or discard the body, since the
 * headers decide where the body ends. Table tests build a new connection or decoder for each row,
 * so one row's state cannot reach the next.
 */
#include "LocalServers.h"
#include "ScriptedStream.h"
#include "containers/TagContainer.h"
#include "http/HTTPConnection.h"
#include "net/CXStreamTCP.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened also gives an empty string, so a test that expects "" does not tell
// a missing file from an empty one. Binary mode keeps the bytes as stored.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A connection that reads the reply and records the request.
struct Scripted
{
    explicit Scripted(const std::string& reply)
    {
        auto owned = std::make_unique<ScriptedStream>(reply);
        // Taken before the move below, because afterwards the unique_ptr here is null and the
        // connection holds the stream.
        stream = owned.get();
        connection.url.Parse("http://files.example:8080");
        // Empties the path buffer after Parse, so a test starts without a path from the URL.
        connection.url.path[0] = '\0';
        connection.AttachStream(std::move(owned));
    }
    HTTPConnection connection;
    // Not owned: valid only while the connection keeps the attached stream. Tests use it to see
    // what was written and how far the reply was read.
    ScriptedStream* stream;
};

// Every row goes through ReadResponseHeaders on a connection of its own. The 200 and 302 rows
// succeed, while 404, 503, a bare 100 and a status line without a reason phrase all fail with the
// same class and status.
TEST(HTTPConnection, HeaderBlockTable)
{
    struct Case
    {
        const char* reply;
        bool result;
        // In these rows 0 goes with a 200, 1 with a redirect, 2 with a reply that counts as an
        // error, and 3 with no reply at all.
        int responseClass;
        uint32_t status;
        // 0 also stands for a length that is absent or too large for the type, so it does not
        // prove that the server stated an empty body.
        int64_t contentLength;
        const char* location;
        // True as soon as the headers are read when they ask for a close, through Connection or
        // Proxy-Connection and in either letter case. The empty reply leaves it false.
        bool closed;
    };
    // The last two rows pin the number parsing. "99999999999x" is read up to the x and gives
    // 99999999999, which needs more than 32 bits; the 23-digit length does not fit 64 bits and
    // gives 0, yet the reply still succeeds.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", true, 0, 0, 12, "", false},
        {"HTTP/1.0 302 Found\r\nLocation: http://b/x\r\n\r\n", true, 1, 0, 0, "http://b/x", false},
        {"HTTP/1.1 404 Not Found\r\n\r\n", false, 2, 4, 0, "", false},
        {"HTTP/1.1 503 Busy\r\nConnection: close\r\n\r\n", false, 2, 4, 0, "", true},
        {"HTTP/1.1 200\r\n\r\n", false, 2, 4, 0, "", false},
        {"HTTP/1.1 100 Continue\r\n\r\n", false, 2, 4, 0, "", false},
        {"", false, 3, 7, 0, "", false},
        {"http/1.1 200 ok\r\ncontent-length: 99999999999x\r\nproxy-connection: CLOSE\r\n\r\n", true, 0, 0,
         99999999999, "", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true, 0, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Scripted s(c.reply);
        EXPECT_EQ(s.connection.ReadResponseHeaders(), c.result);
        EXPECT_EQ(s.connection.GetResponseClass(), c.responseClass);
        EXPECT_EQ(s.connection.GetStatus(), c.status);
        EXPECT_EQ(s.connection.GetContentLength(), c.contentLength);
        // The expected size is known from the headers alone, before any body byte is read.
        EXPECT_EQ(s.connection.BytesExpected(), c.contentLength);
        EXPECT_EQ(s.connection.GetLocation(), c.location);
        EXPECT_EQ(s.connection.IsClosed(), c.closed);
    }
}

// The total after the slash wins over Content-Length. When the total is "*", it is worked out from
// the part: start 500 plus Content-Length 500 gives 1000. A range that cannot be parsed leaves
// both numbers at 0 without failing the reply.
TEST(HTTPConnection, RangesKeepSixtyFourBitSizes)
{
    struct Case
    {
        const char* header;
        int64_t length;
        int64_t rangeStart;
    };
    const Case cases[] = {
        {"Content-Length: 500\r\nContent-Range: bytes 500-999/1000", 1000, 500},
        // Either order gives the whole length, not the part's.
        {"Content-Range: bytes 500-999/1000\r\nContent-Length: 500", 1000, 500},
        {"Content-Range: bytes 500-999/*\r\nContent-Length: 500", 1000, 500},
        {"Content-Range: bytes */1000", 1000, 0},
        {"Content-Range: bytes 3000000000-5999999999/6000000000", 6000000000, 3000000000},
        {"Content-Range: bytes x-5/abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // Rows leave out the last line end, so the four characters added here finish both the last
        // header and the header block.
        Scripted s(std::string("HTTP/1.1 206 Partial\r\n") + c.header + "\r\n\r\n");
        EXPECT_TRUE(s.connection.ReadResponseHeaders());
        EXPECT_EQ(s.connection.GetContentLength(), c.length);
        EXPECT_EQ(s.connection.BytesExpected(), c.length);
        EXPECT_EQ(s.connection.GetRangeStart(), c.rangeStart);
    }
}

// Traces the four slots: a, b, c and d fill them, e finds no room and is dropped, and B then
// replaces b in slot 1, taking over the new spelling and value. Text after the first semicolon,
// such as the path, is not part of the value.
TEST(HTTPConnection, CookiesKeepFourAndReplaceByNameWithoutCase)
{
    Scripted s("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: c=3\r\n"
               "Set-Cookie: d=4\r\nSet-Cookie: e=5\r\nSet-Cookie: B=20;x\r\n\r\n");
    ASSERT_TRUE(s.connection.ReadResponseHeaders());
    // Must hold before the arrays are indexed below, so it stops the test instead of only
    // recording a failure.
    ASSERT_EQ(s.connection.count, 4);
    EXPECT_EQ(s.connection.names[1], "B");
    EXPECT_EQ(s.connection.values[1], "20");
    EXPECT_EQ(s.connection.values[0], "1");
    EXPECT_EQ(s.connection.names[3], "d");
    s.connection.SendGet("/next", 0);
    // The cookies go back in slot order, so the replaced one keeps its place between a and c.
    EXPECT_NE(s.stream->Written().find("\r\nCookie: a=1;B=20;c=3;d=4\r\n"), std::string::npos);
}

TEST(HTTPConnection, GetRequestIsWrittenExactly)
{
    Scripted s("");
    // A start offset above zero adds the open-ended Range header; with 0, as in other tests, a
    // whole file is asked for.
    s.connection.SendGet("/files/a b.cdp?x=1", 1234);
    // Compares the whole request, so a changed header order, spelling or line end fails here. The
    // space in the target becomes %20, while the slash, the question mark and the equals sign stay
    // as they are.
    EXPECT_EQ(s.stream->Written(), "GET /files/a%20b.cdp?x=1 HTTP/1.1\r\n"
                                   "User-Agent: Holvar/E2/76401 (PMX) Holvar/E2/76401\r\n"
                                   "Host: files.example\r\n"
                                   "Proxy-Connection: Keep-Alive\r\n"
                                   "Connection: Keep-Alive\r\n"
                                   "Range: bytes=1234-\r\n"
                                   "\r\n");
    // The stored path is the encoded form that went out, not the argument as passed.
    EXPECT_EQ(s.connection.GetRequestPath(), "/files/a%20b.cdp?x=1");
}

// Covers two ways for a line break to reach the request. In the target it is encoded and the
// request still goes out; in the host name the whole request is withheld.
TEST(HTTPConnection, LineBreaksInTheTargetCannotAddHeaders)
{
    Scripted s("");
    s.connection.SendGet("/x\r\nEvil: 1", 0);
    EXPECT_EQ(s.stream->Written().find("\r\nEvil"), std::string::npos);
    EXPECT_NE(s.stream->Written().find("GET /x%0D%0AEvil:%201 HTTP/1.1\r\n"), std::string::npos);

    Scripted bad("");
    // Written straight into the host buffer, so SendGet itself has to notice the line break; Parse
    // plays no part.
    std::strcpy(bad.connection.url.host, "a\r\nb");
    bad.connection.SendGet("/", 0);
    // Nothing at all may be written, not even the request line, and the status tells the caller
    // why no reply will come.
    EXPECT_TRUE(bad.stream->Written().empty());
    EXPECT_EQ(bad.connection.GetStatus(), NetConnection::kOther);
}

// The tag name goes out in lower case although it was set in mixed case; the value keeps its case.
TEST(HTTPConnection, PostFormIsMultipart)
{
    TagContainer form = TagContainer::MakeNew();
    form.SetString(TagContainer::MakeTagName("UL_LanguageID"), Zel::PString("EN"));
    Scripted s("");
    s.connection.SendPost("/upload", form);
    // The closing boundary belongs to the counted body. Here that makes 86 bytes: 12 for the first
    // boundary line, 56 for the part header and blank line, 4 for the value and 14 for the end.
    const std::string body = "--1E3N2D4\r\ncontent-disposition: form-data; name=\"ul_languageid\"\r\n\r\nEN\r\n"
                             "--1E3N2D4--\r\n";
    const std::string& written = s.stream->Written();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(written.rfind("POST /upload HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(written.find("Connection: Close\r\nContent-type: multipart/form-data, boundary=1E3N2D4\r\n"),
              std::string::npos);
    EXPECT_NE(written.find("Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body), std::string::npos)
        << written;
    // Progress counts the body alone; the request line and headers are left out of both numbers.
    EXPECT_EQ(s.connection.BytesSent(), int64_t(body.size()));
    EXPECT_EQ(s.connection.BytesToSend(), int64_t(body.size()));
}

// Covers chunk extensions, bare LF line ends, trailers, hex sizes, broken input and input that
// stops early. A complete body must end exactly after its last line, so that "NEXT" stays unread
// for the following reply.
TEST(HTTPChunkedDecoder, Table)
{
    struct Case
    {
        const char* input;
        // False both for malformed input and for input that ran out, as in the last row.
        bool complete;
        const char* body;
        // On malformed input the offending byte is counted too: "5X" stops at 2. In the row of f
        // digits the decoder gives up at the 15th, where the size would reach 2^60 - 1, well
        // before 64 bits could overflow.
        size_t used; // input bytes taken
    };
    const Case cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", true, "hello", 15},
        {"5;name=x\r\nhello\r\n0\r\n\r\n", true, "hello", 22},
        {"5\nhello\n0\n\nNEXT", true, "hello", 11},
        {"3\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: 1\r\n\r\nNEXT", true, "abcde", 32},
        {"5X\r\nhello\r\n0\r\n\r\n", false, "", 2},
        {"5\r\nhelloX", false, "hello", 9},
        {"A\r\n0123456789\r\n0\r\n\r\n", true, "0123456789", 20},
        {"ffffffffffffffffff\r\n", false, "", 15},
        {"5\r\nhel", false, "hel", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Fed one byte at a time and all at once, the outcome is the same.
        for (int whole = 0; whole < 2; ++whole) {
            HTTPChunkedDecoder decoder;
            std::string body;
            const std::string input = c.input;
            size_t used = 0;
            // Appends because a chunk may arrive in several calls; fed bytewise, "hello" cannot
            // come in one piece.
            auto sink = [&](const uint8_t* data, uint64_t n) { body.append(reinterpret_cast<const char*>(data), n); };
            if (whole) {
                used = decoder.Feed(reinterpret_cast<const uint8_t*>(input.data()), input.size(), sink);
            } else {
                // Finished has to turn true on an error as well as at the end, or this loop would
                // run past the byte where the row expects the decoder to stop.
                while (used < input.size() && !decoder.Finished())
                    used += decoder.Feed(reinterpret_cast<const uint8_t*>(input.data()) + used, 1, sink);
            }
            EXPECT_EQ(decoder.Complete(), c.complete);
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(decoder.Written(), body.size());
            EXPECT_EQ(used, c.used);
        }
    }
}

// GoogleTest builds a new fixture for each test, so each test has its own folder object, while the
// rows of one table share it and overwrite the same file.
class HTTPBodyTest : public ::testing::Test
{
protected:
    vosktest::TempFolder folder{"vosk-http-body"};
    std::string Path(const char* name) { return folder.Path() + "/" + name; }
};

// Shows how the end of a body is found: by the stated length, by the last chunk, at once for 204
// and 304 whatever length they state, and otherwise by the end of the stream. Only in that last
// case is running out of input a success.
TEST_F(HTTPBodyTest, BodiesLandInTheFile)
{
    struct Case
    {
        const char* reply;
        bool result;
        // Content expected even on failure: what arrived before the cut stays in the file.
        const char* file;
        // Set where the stream ran out; a body that ended by its own framing leaves the connection
        // open for reuse.
        bool closed;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", true, "hello", false},
        // A stated empty body does not wait for the connection to end.
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nNEXT", true, "", false},
        {"HTTP/1.1 204 No Content\r\n\r\nNEXT", true, "", false},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\nNEXT", true, "", false},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", false, "hello", true},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true, "hello", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", false, "hel", true},
        {"HTTP/1.1 200 OK\r\n\r\nto the end", true, "to the end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Scripted s(c.reply);
        ASSERT_TRUE(s.connection.ReadResponseHeaders());
        EXPECT_EQ(s.connection.ReceiveBodyToFile(Path("body").c_str()), c.result);
        // The path is the same for every row, so the rows with an empty body also prove that
        // "hello" from the row before is gone.
        EXPECT_EQ(ReadFile(Path("body")), c.file);
        EXPECT_EQ(s.connection.BytesReceived(), int64_t(std::strlen(c.file)));
        EXPECT_EQ(s.connection.IsClosed(), c.closed);
    }
}

TEST_F(HTTPBodyTest, ResumedBodyIsAppendedAtTheRangeStart)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the connection opens the file. The 7 bytes of garbage lie past offset 500 and must not
    // survive.
    std::ofstream(Path("part"), std::ios::binary) << std::string(500, 'A') << "garbage";
    Scripted s("HTTP/1.1 206 Partial\r\nContent-Length: 500\r\nContent-Range: bytes 500-999/1000\r\n\r\n" +
               std::string(500, 'B') + "MORE");
    ASSERT_TRUE(s.connection.ReadResponseHeaders());
    EXPECT_TRUE(s.connection.ReceiveBodyToFile(Path("part").c_str()));
    EXPECT_EQ(ReadFile(Path("part")), std::string(500, 'A') + std::string(500, 'B'));
    // The 500 bytes before the range start count as received, so progress runs to the full 1000
    // and not just to this reply's part.
    EXPECT_EQ(s.connection.BytesReceived(), 1000);
    EXPECT_EQ(s.connection.BytesExpected(), 1000);

    // A plain 200 to a resume request starts the file over.
    Scripted whole("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nxyz");
    ASSERT_TRUE(whole.connection.ReadResponseHeaders());
    EXPECT_TRUE(whole.connection.ReceiveBodyToFile(Path("part").c_str()));
    // The file had 1000 bytes; only a truncated file can now equal these three.
    EXPECT_EQ(ReadFile(Path("part")), "xyz");
}

// Success needs the start plus the part to reach the stated total: 500 + 500 = 1000 passes, 500 +
// 200 = 700 does not. The last row fails the other way, since 500 + 600 = 1100 goes beyond 1000.
TEST_F(HTTPBodyTest, AResumeIsWholeOnlyWhenTheFileHoldsTheStatedLength)
{
    struct Case
    {
        size_t had; // bytes of 'A' in the file before
        const char* head;
        size_t sent; // bytes of 'B' after the head
        bool result;
        // With bs at 0 the reply was turned down before any of its body was written, so the old
        // bytes remain as they were.
        size_t as, bs; // then the file: as 'A', bs 'B'
    };
    const Case cases[] = {
        {500, "Content-Range: bytes 500-999/1000\r\nContent-Length: 500", 500, true, 500, 500},
        // A part of what was asked for is kept, yet is not the whole file.
        {500, "Content-Range: bytes 500-699/1000\r\nContent-Length: 200", 200, false, 500, 200},
        {500, "Content-Length: 200\r\nContent-Range: bytes 500-699/1000", 200, false, 500, 200},
        // A range past the end of the file would leave a hole.
        {300, "Content-Range: bytes 500-999/1000\r\nContent-Length: 500", 500, false, 300, 0},
        // A length that runs past the stated total is no reply to trust.
        {500, "Content-Range: bytes 500-999/1000\r\nContent-Length: 600", 600, false, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // Truncates so that the outcome of the row before cannot count towards this one.
        std::ofstream(Path("part"), std::ios::binary | std::ios::trunc) << std::string(c.had, 'A');
        Scripted s(std::string("HTTP/1.1 206 Partial\r\n") + c.head + "\r\n\r\n" + std::string(c.sent, 'B'));
        ASSERT_TRUE(s.connection.ReadResponseHeaders());
        EXPECT_EQ(s.connection.ReceiveBodyToFile(Path("part").c_str()), c.result);
        EXPECT_EQ(ReadFile(Path("part")), std::string(c.as, 'A') + std::string(c.bs, 'B'));
        // The total from the range holds in either header order and even when the stated length
        // disagrees with it.
        EXPECT_EQ(s.connection.BytesExpected(), 1000);
        if (!c.result) {
            EXPECT_TRUE(s.connection.IsClosed());
        }
    }
}

// The limit is inclusive: with 5, a body of "hello" is dropped and the connection lives on, while
// the 6 bytes of "hello!" fail, chunked or not.
TEST(HTTPConnection, ARedirectBodyIsDroppedUpToALimit)
{
    struct Case
    {
        const char* reply; // "NEXT" marks where the next reply starts
        uint64_t limit;
        bool result;
    };
    const Case cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 1\r\n\r\nxNEXT", 65536, true},
        {"HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\nNEXT", 65536, true},
        {"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\nNEXT", 65536, true},
        {"HTTP/1.1 301 Moved\r\nContent-Length: 5\r\n\r\nhelloNEXT", 5, true},
        {"HTTP/1.1 302 Found\r\nContent-Length: 6\r\n\r\nhello!NEXT", 5, false},
        {"HTTP/1.1 302 Found\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nhello!\r\n0\r\n\r\nNEXT", 5, false},
        // A body to the end of the connection, a cut one, or a reply that
        // closes leave nothing to reuse.
        {"HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nbody", 65536, false},
        {"HTTP/1.1 302 Found\r\nContent-Length: 9\r\n\r\nabc", 65536, false},
        {"HTTP/1.1 302 Found\r\nConnection: close\r\nContent-Length: 1\r\n\r\nxNEXT", 65536, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Scripted s(c.reply);
        ASSERT_TRUE(s.connection.ReadResponseHeaders());
        EXPECT_EQ(s.connection.DiscardBody(c.limit), c.result);
        // There is no middle state: either the body is gone and the connection can be used again,
        // or it is closed.
        EXPECT_EQ(s.connection.IsClosed(), !c.result);
        if (c.result) {
            // Reading less would leave body bytes in front of the next reply, and reading more
            // would eat its beginning.
            EXPECT_EQ(s.stream->Consumed(), std::string(c.reply).find("NEXT"));
        }
        // Dropped bytes are no progress of the download.
        EXPECT_EQ(s.connection.BytesReceived(), 0);
    }
}

// The range value is damaged after its start, so the start of 10 is kept while the total stays 0.
// That is why 10 bytes count as received although the output is empty.
TEST_F(HTTPBodyTest, AHeaderBlockCutByTheEndOfTheStreamGivesNoBody)
{
    // The header block ends only because the stream did; the range start
    // still counts as received, and nothing is stored.
    Scripted s("HTTP/1.1 206 Partial\r\nContent-Range: bytes 10-1:/15\xed\n\rde");
    ASSERT_TRUE(s.connection.ReadResponseHeaders());
    EXPECT_EQ(s.connection.GetRangeStart(), 10);
    EXPECT_EQ(s.connection.GetContentLength(), 0);
    CXStreamDynamicBuffer out;
    EXPECT_FALSE(s.connection.ReceiveBody(out));
    EXPECT_EQ(out.GetSize(), 0u);
    EXPECT_EQ(s.connection.BytesReceived(), 10);
    EXPECT_TRUE(s.connection.IsClosed());
}

// Sends the same 20 bytes in three framings against a cap of 10; chunk size 14 is hexadecimal for
// 20. The cap has to hold both when the size is announced and when it shows only as bytes arrive.
TEST_F(HTTPBodyTest, ABodyLargerThanAllowedIsCutWithAnError)
{
    const char* replies[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n01234567890123456789",
        "HTTP/1.1 200 OK\r\n\r\n01234567890123456789",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n14\r\n01234567890123456789\r\n0\r\n\r\n",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        Scripted s(reply);
        s.connection.SetMaxBodyBytes(10);
        ASSERT_TRUE(s.connection.ReadResponseHeaders());
        CXStreamDynamicBuffer out;
        EXPECT_FALSE(s.connection.ReceiveBody(out));
        // An upper bound only: how much is stored before the refusal may differ between the
        // framings.
        EXPECT_LE(out.GetSize(), 10u);
        EXPECT_EQ(s.connection.GetStatus(), NetConnection::kRefused);
        EXPECT_TRUE(s.connection.IsClosed());
    }
}

// The first reply is chunked and the connection stays open, so the client has to find the end of
// the body by itself before the second request can work.
TEST_F(HTTPBodyTest, KeepAliveServesTwoRequestsOnOneConnection)
{
    localserver::HTTPServer server;
    ASSERT_TRUE(server.Start([](const localserver::HTTPRequest& request) {
        if (request.target == "/chunked") {
            localserver::HTTPReply reply;
            reply.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
            return reply;
        }
        return localserver::MakeReply(200, "plain:" + request.target);
    }));
    HTTPConnection connection;
    connection.url.Parse("http://127.0.0.1");
    auto tcp = std::make_unique<CXStreamTCP>();
    CXSocketAddress address;
    // The URL names no port; the server's free port goes directly into the socket address.
    address.FromText("127.0.0.1", server.Port());
    tcp->Connect(address, 5000);
    ASSERT_TRUE(tcp->IsOpen());
    connection.AttachStream(std::move(tcp));
    connection.SendGet("/chunked", 0);
    ASSERT_TRUE(connection.ReadResponseHeaders());
    ASSERT_TRUE(connection.ReceiveBodyToFile(Path("one").c_str()));
    // The server skips blank lines before a request, so the probe must neither close the
    // connection nor show up as a third log entry.
    connection.SendKeepAliveProbe();
    EXPECT_FALSE(connection.IsClosed());
    connection.SendGet("/two", 0);
    ASSERT_TRUE(connection.ReadResponseHeaders());
    ASSERT_TRUE(connection.ReceiveBodyToFile(Path("two").c_str()));
    EXPECT_EQ(ReadFile(Path("one")), "abc");
    EXPECT_EQ(ReadFile(Path("two")), "plain:/two");
    // One accepted connection for two logged requests is the proof of reuse.
    EXPECT_EQ(server.Connections(), 1);
    const auto log = server.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Header("Host"), "127.0.0.1");
}

// The handler holds its reply back until released, so the client has nothing to read when the
// other thread closes the connection. The receive must then end with kClosed instead of waiting
// for data.
TEST_F(HTTPBodyTest, CloseFromAnotherThreadEndsABlockedReceive)
{
    localserver::HTTPServer server;
    std::mutex lock;
    std::condition_variable wake;
    bool release = false;
    ASSERT_TRUE(server.Start([&](const localserver::HTTPRequest&) {
        localserver::HTTPReply reply;
        reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc";
        std::unique_lock<std::mutex> hold(lock);
        // The five seconds bound the wait should the test never get as far as the release.
        wake.wait_for(hold, std::chrono::seconds(5), [&] { return release; });
        return reply;
    }));
    HTTPConnection connection;
    connection.url.Parse("http://127.0.0.1");
    auto tcp = std::make_unique<CXStreamTCP>();
    CXSocketAddress address;
    address.FromText("127.0.0.1", server.Port());
    tcp->Connect(address, 5000);
    connection.AttachStream(std::move(tcp));
    connection.SendGet("/slow", 0);
    std::thread closer([&] {
        // The server counts a request before calling the handler, so a count above zero means the
        // request was sent in full and no reply is on its way yet.
        while (server.Requests() == 0)
            std::this_thread::yield();
        connection.Close();
    });
    // The close may strike during either step, so the test asks only that the two do not both
    // succeed.
    EXPECT_FALSE(connection.ReadResponseHeaders() && connection.ReceiveBodyToFile(Path("slow").c_str()));
    // Joined before the status is read, so Close has finished by then.
    closer.join();
    EXPECT_EQ(connection.GetStatus(), NetConnection::kClosed);
    {
        // Set under the mutex the handler waits with, so the change cannot slip in between its
        // check and its sleep.
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    wake.notify_all();
}

} // namespace
