#include "system/CXMD5.h"
#include "text/CXString.h"
#include "text/CXWideString.h"
#include "sync/ThreadSlotRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

TEST(CXMD5, StandardTestVectors)
{
    // RFC 1321's suite, plus inputs around the one-block padding edge.
    struct Case
    {
        std::string input;
        const char* hex;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    for (const Case& c : cases) {
        const CXString input(c.input.data(), c.input.size());
        EXPECT_STREQ(CXMD5Hex(input).Text(), c.hex) << "input length " << c.input.size();
        const CXString raw = CXMD5(input);
        ASSERT_EQ(raw.Length(), 16u);
        CXString hex;
        hex.AssignHex(raw.Text(), raw.Length());
        EXPECT_STREQ(hex.Text(), c.hex);
    }
}

TEST(CXMD5, DigestsEmbeddedNulBytes)
{
    const char bytes[3] = {'a', '\0', 'b'};
    EXPECT_STREQ(CXMD5Hex(CXString(bytes, 3)).Text(), "70350f6027bce3713f6b76473084309b");
}

TEST(CXWideString, CapacityRoundsUnitsAndTerminatorTo16Bytes)
{
    struct Case
    {
        std::u16string text;
        uint32_t capacity;
    };
    const Case cases[] = {{u"1234567", 32}, {u"12345678", 32}, {u"1234567890123456", 48}, {u"", 16}};
    for (const Case& c : cases) {
        CXWideString wide;
        wide.AssignWide(c.text.c_str());
        EXPECT_EQ(wide.Capacity(), c.capacity) << c.text.size() << " units";
        EXPECT_EQ(wide.Length(), int32_t(c.text.size()));
        EXPECT_EQ(std::u16string(wide.Text()), c.text);
    }
}

TEST(CXWideString, ReusesABufferThatIsLargeEnough)
{
    CXWideString wide;
    wide.AssignWide(u"1234567890123456");
    const char16_t* before = wide.Text();
    wide.AssignWide(u"abc");
    EXPECT_EQ(wide.Text(), before);
    EXPECT_EQ(wide.Capacity(), 48u);
    EXPECT_EQ(std::u16string(wide.Text()), u"abc");
    // A part of its own text as the source.
    wide.AssignWide(wide.Text() + 1);
    EXPECT_EQ(std::u16string(wide.Text()), u"bc");
    wide.AssignWide(nullptr);
    EXPECT_EQ(wide.Length(), 0);
    EXPECT_EQ(wide.Capacity(), 0u);
}

TEST(CXWideString, ConvertsToAndFromUTF8)
{
    CXWideString wide;
    CXWideString::InitFromText(wide, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x9A\x82"); // "grüß" and a locomotive
    EXPECT_EQ(std::u16string(wide.Text()), std::u16string(u"gr\u00FC\u00DF \U0001F682"));
    EXPECT_TRUE(wide.AssignText("abcdef", 3));
    EXPECT_EQ(std::u16string(wide.Text()), u"abc");

    CXWideString::InitFromText(wide, "gr\xC3\xBC\xC3\x9F");
    char buffer[16];
    EXPECT_EQ(wide.ToMultibyte(buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "gr\xC3\xBC\xC3\x9F");
    // Too small a buffer, and a lone surrogate, fail with an empty text.
    EXPECT_EQ(wide.ToMultibyte(buffer, 4), -1);
    EXPECT_STREQ(buffer, "");
    const char16_t lone[] = {u'a', char16_t(0xD800), u'\0'};
    wide.AssignWide(lone);
    EXPECT_EQ(wide.ToMultibyte(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");

    CXWideString moved;
    CXWideString::InitFromText(wide, "xyz");
    CXWideString::InitMove(moved, wide);
    EXPECT_EQ(std::u16string(moved.Text()), u"xyz");
    EXPECT_EQ(wide.Length(), 0);
    EXPECT_EQ(wide.Capacity(), 0u);
}

TEST(ThreadSlotRegistry, OneSlotPerInternedNameAndValuesPerThread)
{
    ThreadSlotRegistry& registry = ThreadSlotRegistry::Get();
    const uint32_t* wellKnown = ThreadSlotRegistry::WellKnownSlots();
    EXPECT_EQ(registry.GetSlot(Zel::PString("ThreadIndex")), wellKnown[ThreadSlotRegistry::ThreadIndex]);
    EXPECT_EQ(registry.GetSlot(Zel::PString("QuickTimerIndex")), wellKnown[ThreadSlotRegistry::QuickTimerIndex]);
    EXPECT_NE(wellKnown[ThreadSlotRegistry::ThreadIndex], wellKnown[ThreadSlotRegistry::ProfilePtIndex]);

    const uint32_t a = registry.GetSlot(Zel::PString("ThreadSlotTests.A"));
    EXPECT_EQ(registry.GetSlot(Zel::PString("ThreadSlotTests.A")), a);
    const uint32_t b = registry.GetSlot(Zel::PString("ThreadSlotTests.B"));
    EXPECT_NE(a, b);

    int mine = 1;
    int theirs = 2;
    ThreadSlotRegistry::SetValue(a, &mine);
    void* seenThere = &mine;
    std::thread other([&] {
        seenThere = ThreadSlotRegistry::GetValue(a);
        ThreadSlotRegistry::SetValue(a, &theirs);
    });
    other.join();
    EXPECT_EQ(seenThere, nullptr);
    EXPECT_EQ(ThreadSlotRegistry::GetValue(a), &mine);
    ThreadSlotRegistry::SetValue(a, nullptr);
}

} // namespace
