#include "connection/NetConnection.h"
#include "ScriptedStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct LineCase
{
    const char* name;
    std::string input;
    uint32_t size;
    std::vector<std::pair<bool, std::string>> lines; // result and text of each call
};

TEST(NetConnection, ReadLineTable)
{
    const LineCase cases[] = {
        {"crlf", "ABC\r\n\r\nDEF\r\n", 64, {{true, "ABC"}, {false, ""}, {true, "DEF"}}},
        {"lf", "ABC\n\nDEF\n", 64, {{true, "ABC"}, {false, ""}, {true, "DEF"}}},
        {"cr", "ABC\r\rDEF\r", 64, {{true, "ABC"}, {false, ""}, {true, "DEF"}}},
        {"lfcr", "ABC\n\r\n\rDEF\n\r", 64, {{true, "ABC"}, {false, ""}, {true, "DEF"}}},
        {"cut", "ABCDEFGH\r\nXY\r\n", 4, {{true, "ABC"}, {true, "XY"}}},
        {"end of data", "ABC", 64, {{false, ""}}},
        {"pair expected, none", "A\r\nB\rC\r\n", 64, {{true, "A"}, {false, ""}}},
        {"crlf block", "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody", 64,
         {{true, "HTTP/1.1 200 OK"}, {true, "A: b"}, {false, ""}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        NetConnection connection;
        auto stream = std::make_unique<ScriptedStream>(c.input);
        connection.AttachStream(std::move(stream));
        for (const auto& [result, text] : c.lines) {
            std::vector<char> buffer(c.size, 'z');
            EXPECT_EQ(connection.ReadLine(buffer.data(), c.size), result);
            EXPECT_EQ(std::string(buffer.data()), text);
        }
    }
}

TEST(NetConnection, ABlankLineAfterPairsLeavesTheBodyUnread)
{
    NetConnection connection;
    auto owned = std::make_unique<ScriptedStream>("A: 1\r\nB: 2\r\n\r\nBODY");
    ScriptedStream* stream = owned.get();
    connection.AttachStream(std::move(owned));
    char line[64];
    EXPECT_TRUE(connection.ReadLine(line, sizeof line));
    EXPECT_TRUE(connection.ReadLine(line, sizeof line));
    EXPECT_FALSE(connection.ReadLine(line, sizeof line));
    EXPECT_EQ(stream->Consumed(), std::string("A: 1\r\nB: 2\r\n\r\n").size());
}

TEST(NetConnection, StatusFollowsStreamAndFirstError)
{
    NetConnection connection;
    EXPECT_EQ(connection.GetStatus(), NetConnection::kNoStream);
    connection.AttachStream(std::make_unique<ScriptedStream>(""));
    EXPECT_EQ(connection.GetStatus(), NetConnection::kOK);
    connection.SetError(NetConnection::kRefused);
    connection.SetError(NetConnection::kStreamFailed);
    EXPECT_EQ(connection.GetStatus(), NetConnection::kRefused);
    connection.ClearError();
    EXPECT_EQ(connection.GetStatus(), NetConnection::kOK);
    connection.Close();
    EXPECT_EQ(connection.GetStatus(), NetConnection::kClosed);
    char line[8];
    EXPECT_FALSE(connection.ReadLine(line, sizeof line));
}

TEST(NetConnection, SendFormattedWritesEveryByte)
{
    NetConnection connection;
    EXPECT_FALSE(connection.SendFormatted("x"));
    auto owned = std::make_unique<ScriptedStream>("");
    ScriptedStream* stream = owned.get();
    connection.AttachStream(std::move(owned));
    std::string big(5000, 'q');
    EXPECT_TRUE(connection.SendFormatted("GET %s %d\r\n", big.c_str(), 42));
    EXPECT_EQ(stream->Written(), "GET " + big + " 42\r\n");
}

} // namespace
