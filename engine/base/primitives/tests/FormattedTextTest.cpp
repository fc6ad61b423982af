/*
 * Checks that formatting picks the inline buffer or a heap buffer by the length of the result, and
 * that the arguments are still intact when a longer buffer needs another attempt.
 */
#include "text/FormattedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Check(uint32_t expectLength, bool expectHeap, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const FormattedText text(format, args);
    va_end(args);
    EXPECT_EQ(text.Length(), expectLength);
    EXPECT_EQ(text.OnHeap(), expectHeap);
    EXPECT_EQ(std::string(text.Text()).size(), text.Length());
    return text.Length() == expectLength && text.OnHeap() == expectHeap;
}

TEST(FormattedTextTest, InlineThenHeapLadderThenEmpty)
{
    // The width argument pads "x" to an exact length. 1023 characters and the terminator fill 1024
    // bytes inline, and one more goes to the heap. At the top, 33554431 characters and the
    // terminator fill 32 MiB.
    EXPECT_TRUE(Check(0, false, "%s", ""));
    EXPECT_TRUE(Check(9, false, "%d-%s", 1234, "abcd"));
    EXPECT_TRUE(Check(1023, false, "%*s", 1023, "x"));
    EXPECT_TRUE(Check(1024, true, "%*s", 1024, "x"));
    EXPECT_TRUE(Check(200000, true, "%*s", 200000, "x"));
    EXPECT_TRUE(Check((32u << 20) - 1, true, "%*s", (32 << 20) - 1, "x"));
    // Too long for the largest buffer: the empty text.
    EXPECT_TRUE(Check(0, false, "%*s", 32 << 20, "x"));
}

TEST(FormattedTextTest, ArgumentsReachEveryAttempt)
{
    auto make = [](const char* format, ...) {
        va_list args;
        va_start(args, format);
        const FormattedText text(format, args);
        va_end(args);
        return std::string(text.Text());
    };
    // The result has 2010 characters, too long for the inline buffer. A va_list cannot be read
    // twice, so a retry without a fresh copy would garble the width, the number or the tail.
    const std::string big = make("%s|%*d|%s", "head", 2000, 7, "tail");
    ASSERT_EQ(big.size(), 4u + 1 + 2000 + 1 + 4);
    EXPECT_EQ(big.substr(0, 5), "head|");
    EXPECT_EQ(big.substr(big.size() - 6), "7|tail");
}

} // namespace
