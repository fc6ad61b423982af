/*
 * Pins down how DNTranslate converts DNData from one kind to another, which result it returns and
 * what it leaves in the destination. Tables cover writing and parsing text, and further tests
 * cover number kinds, two-step conversions and fixed-length value kinds. Later tests look at
 * conversion through the box helpers and the typed getters of DNValue, and at the text of a dump.
 * The last one adds a translator of its own for the length of a scope. Where no conversion works
 * the destination ends up empty, while a wrong length leaves it as it was.
 */
#include "datanode/DNTranslator.h"

#include "math/Box2i.h"
#include "text/CXValueKind.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The codes are passed wherever a kind such as DNKindString is expected, both as the kind of new
// data and as the target of a translation.
const int32_t kVector2 = CXValueKind::Vector2().Code();
const int32_t kVector2i = CXValueKind::Vector2i().Code();
const int32_t kBox = CXValueKind::Box2i().Code();
const int32_t kColour = CXValueKind::Color().Code();

std::string Text(const DNData& d)
{
    // Reads the bytes by length and converts nothing, so it shows exactly what a translation
    // stored.
    return std::string(d.Bytes().View());
}

template <typename T>
std::vector<T> Elements(const DNData& d)
{
    // Length() counts bytes: 16 bytes give four int32_t, and a trailing partial element would be
    // dropped.
    std::vector<T> v(d.Length() / sizeof(T));
    // An empty vector may have a null data(), which memcpy does not accept. Copying also avoids
    // any demand on the alignment of the source bytes.
    if (!v.empty())
        std::memcpy(v.data(), d.Data(), v.size() * sizeof(T));
    return v;
}

DNData Floats(std::vector<float> v)
{
    // Takes a count of elements, not bytes. The vector dies on return, so the data must hold its
    // own copy.
    return DNData::FromFloats(v.data(), v.size());
}

DNData Ints(std::vector<int32_t> v)
{
    return DNData::FromInts(v.data(), v.size());
}

TEST(DNTranslatorTest, ValueKindCodesAreTheirCharacters)
{
    // Literal numbers are used because the constants above come from the same calls and would
    // follow any change unnoticed.
    EXPECT_EQ(CXValueKind::Box2i().Code(), 1652044393);
    EXPECT_EQ(CXValueKind::Color().Code(), 1668246580);
    EXPECT_EQ(CXValueKind::Vector2().Code(), 1986212454);
    EXPECT_EQ(CXValueKind::Vector2i().Code(), 1986212457);
    EXPECT_STREQ(CXValueKind::Color().Name().Text(), "CXColor");
}

TEST(DNTranslatorTest, IdentityAndNoPath)
{
    DNData out;
    const DNData raw = DNData::FromBytes("\x01\x02", 2, DNKindRaw);
    EXPECT_EQ(DNTranslate(raw, DNKindRaw, out), CXResultOK);
    EXPECT_EQ(out.Bytes().Buffer(), raw.Bytes().Buffer()); // shared, not copied
    // With equal kinds the bytes are passed through as they are, without a look at what they
    // contain.
    const DNData compressed = DNData::FromBytes("zz", 2, DNKindCompressed);
    EXPECT_EQ(DNTranslate(compressed, DNKindCompressed, out), CXResultOK);
    EXPECT_TRUE(out.Equals(compressed));
    EXPECT_EQ(DNTranslate(DNData(), DNKindEmpty, out), CXResultOK);

    // Filled first, so that the empty check below proves the failed call cleared it.
    out = DNData::FromInt(1);
    EXPECT_EQ(DNTranslate(raw, DNKindString, out), CXResultWrongKind);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(DNTranslate(DNData(), DNKindInt, out), CXResultWrongKind);
}

TEST(DNTranslatorTest, TextForms)
{
    struct Case
    {
        DNData source;
        const char* text;
    };
    // A single float is written with up to six significant digits, so 1234567 becomes
    // "1.23457e+06", while floats in a list get six decimals, as in "0.500000". Any nonzero byte
    // counts as true, as 0x07 shows. The rows given as bytes pass their length because they
    // contain zeros, and they expect a little-endian machine.
    const Case cases[] = {
        {DNData::FromBool(true), "True"},
        {DNData::FromBytes("\x07", 1, DNKindBool), "True"},
        {DNData::FromBool(false), "False"},
        {DNData::FromInt(-42), "-42"},
        {DNData::FromInt64(-9000000000LL), "-9000000000"},
        {DNData::FromFloat(1.5f), "1.5"},
        {DNData::FromFloat(1234567.0f), "1.23457e+06"},
        {Ints({1, -2, 3}), "1, -2, 3"},
        {Ints({}), ""},
        {Floats({0.5f, 2.0f}), "0.500000, 2.000000"},
        {DNData::FromBytes("\0\0\x80?\0\0\0@", 8, kVector2), "1.000000, 2.000000"},
        {DNData::FromBytes("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0", 16, kBox), "1, 2, 3, 4"},
    };
    for (const Case& c : cases) {
        DNData out;
        ASSERT_EQ(DNTranslate(c.source, DNKindString, out), CXResultOK) << c.text;
        EXPECT_EQ(out.Kind(), DNKindString);
        EXPECT_EQ(Text(out), c.text);
    }
}

TEST(DNTranslatorTest, ParsingText)
{
    struct Case
    {
        const char* text;
        // The kind decides what text is accepted. Lists need a comma between numbers and none at
        // the end. An empty text is no list, although an empty list is written as "", so that case
        // does not survive a round trip.
        int32_t kind;
        CXResult result;
        // Left empty in failing rows, where the destination is checked for being empty instead.
        DNData expected;
    };
    // Numbers may have blanks around them, but a leading plus, a hex prefix or leftover characters
    // make them fail. 2147483648 is one past the largest 32-bit value, so it fails as INT and
    // passes as INT64. Floats may leave out the digits on one side of the point but not on both,
    // and exponents are refused. Booleans ignore case for the words, accept 1 and 0, and allow no
    // blanks.
    const Case cases[] = {
        {"  42  ", DNKindInt, 0, DNData::FromInt(42)},
        {"-7", DNKindInt, 0, DNData::FromInt(-7)},
        {"42x", DNKindInt, -15, {}},
        {"+42", DNKindInt, -15, {}},
        {"4 2", DNKindInt, -15, {}},
        {"", DNKindInt, -15, {}},
        {"0x10", DNKindInt, -15, {}},
        {"2147483648", DNKindInt, -15, {}},
        {"2147483648", DNKindInt64, 0, DNData::FromInt64(2147483648LL)},
        {"-9223372036854775808", DNKindInt64, 0, DNData::FromInt64(INT64_MIN)},
        {"9223372036854775808", DNKindInt64, -15, {}},
        {"1.5", DNKindFloat, 0, DNData::FromFloat(1.5f)},
        {"5.", DNKindFloat, 0, DNData::FromFloat(5.0f)},
        {".5", DNKindFloat, 0, DNData::FromFloat(0.5f)},
        {"\t-2.25 ", DNKindFloat, 0, DNData::FromFloat(-2.25f)},
        {"1e5", DNKindFloat, -15, {}},
        {"+1", DNKindFloat, -15, {}},
        {".", DNKindFloat, -15, {}},
        {"TRUE", DNKindBool, 0, DNData::FromBool(true)},
        {"1", DNKindBool, 0, DNData::FromBool(true)},
        {"false", DNKindBool, 0, DNData::FromBool(false)},
        {"0", DNKindBool, 0, DNData::FromBool(false)},
        {" true", DNKindBool, -15, {}},
        {"yes", DNKindBool, -15, {}},
        {"1, 2,3", DNKindInts, 0, Ints({1, 2, 3})},
        {"1,", DNKindInts, -15, {}},
        {"", DNKindInts, -15, {}},
        {"1 2", DNKindInts, -15, {}},
        {"1.5, 2", DNKindFloats, 0, Floats({1.5f, 2.0f})},
        {"1.5; 2", DNKindFloats, -15, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DNData out;
        EXPECT_EQ(DNTranslate(DNData::FromText(c.text), c.kind, out), c.result);
        if (c.result == 0)
            EXPECT_TRUE(out.Equals(c.expected));
        else
            EXPECT_TRUE(out.IsEmpty());
    }
}

TEST(DNTranslatorTest, NumbersBetweenKinds)
{
    DNData out;
    EXPECT_EQ(DNTranslate(DNData::FromInt(-3), DNKindFloat, out), CXResultOK);
    EXPECT_TRUE(out.Equals(DNData::FromFloat(-3.0f)));
    EXPECT_EQ(DNTranslate(Ints({1, 2}), DNKindFloats, out), CXResultOK);
    EXPECT_TRUE(out.Equals(Floats({1.0f, 2.0f})));
    // An empty list keeps its new kind and succeeds. Going through text would fail here, since ""
    // does not parse as a list, so this conversion is a direct one.
    EXPECT_EQ(DNTranslate(Ints({}), DNKindFloats, out), CXResultOK);
    EXPECT_EQ(out.Kind(), DNKindFloats);
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(DNTranslate(DNData::FromInt(-1), DNKindInt64, out), CXResultOK);
    EXPECT_TRUE(out.Equals(DNData::FromInt64(-1)));
    EXPECT_EQ(DNTranslate(DNData::FromInt64(-5), DNKindInt, out), CXResultOK);
    EXPECT_TRUE(out.Equals(DNData::FromInt(-5)));
    // 1 << 31 is 2147483648, one more than INT can hold. It is refused rather than cut down.
    EXPECT_EQ(DNTranslate(DNData::FromInt64(1LL << 31), DNKindInt, out), CXResultWrongKind);

    // Two steps through text.
    EXPECT_EQ(DNTranslate(DNData::FromFloat(3.0f), DNKindInt, out), CXResultOK);
    // 3.0 is written as "3", which parses as INT.
    EXPECT_TRUE(out.Equals(DNData::FromInt(3)));
    // The text decides, not the value: "2.5" is no INT, and the whole number 1234567 fails as well
    // because it is written "1.23457e+06".
    EXPECT_EQ(DNTranslate(DNData::FromFloat(2.5f), DNKindInt, out), CXResultWrongKind);
    EXPECT_EQ(DNTranslate(DNData::FromFloat(1234567.0f), DNKindInt, out), CXResultWrongKind);
    // "1" is one of the accepted boolean texts and "5" is not. The way back fails, since true is
    // written "True", which is no number.
    EXPECT_EQ(DNTranslate(DNData::FromInt(1), DNKindBool, out), CXResultOK);
    EXPECT_TRUE(out.Equals(DNData::FromBool(true)));
    EXPECT_EQ(DNTranslate(DNData::FromInt(5), DNKindBool, out), CXResultWrongKind);
    EXPECT_EQ(DNTranslate(DNData::FromBool(true), DNKindInt, out), CXResultWrongKind);
    // INT64 to FLOAT goes through the decimal text, not a 32-bit truncation.
    EXPECT_EQ(DNTranslate(DNData::FromInt64(123456789012LL), DNKindFloat, out), CXResultOK);
    EXPECT_TRUE(out.Equals(DNData::FromFloat(123456789012.0f)));
}

TEST(DNTranslatorTest, LengthChecksAndValueKinds)
{
    DNData out = DNData::FromInt(77);
    // A wrong length is final (-12) and leaves the destination alone.
    EXPECT_EQ(DNTranslate(DNData::FromBytes("abc", 3, DNKindInt), DNKindString, out), CXResultBadFormat);
    EXPECT_TRUE(out.Equals(DNData::FromInt(77)));
    // Three numbers parse well, but the kind holds exactly two, so the length check fails.
    EXPECT_EQ(DNTranslate(DNData::FromText("1, 2, 3"), kVector2, out), CXResultBadFormat);

    EXPECT_EQ(DNTranslate(DNData::FromText("0.5, 0.25, 1"), kColour, out), CXResultOK);
    EXPECT_EQ(out.Kind(), kColour);
    // Three numbers are enough for a colour: the fourth component is filled with 1.
    EXPECT_EQ(Elements<float>(out), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    EXPECT_EQ(DNTranslate(DNData::FromText("1, 2, 3, 4"), kBox, out), CXResultOK);
    EXPECT_EQ(Elements<int32_t>(out), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(DNTranslate(Ints({5, 6}), kVector2i, out), CXResultOK);
    EXPECT_EQ(out.Kind(), kVector2i);
    // Source and destination are the same object, so a translator must finish reading the source
    // before it replaces the destination.
    EXPECT_EQ(DNTranslate(out, DNKindInts, out), CXResultOK); // in place
    EXPECT_TRUE(out.Equals(Ints({5, 6})));

    Box2i box;
    EXPECT_TRUE(DNData::GetBox2i(box, DNData::FromText("1, 2, 3, 4")));
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.values[3], 4);
    EXPECT_TRUE(DNData::GetBox2i(box, Ints({0, 0, 0, 0})));
    // Four zeros are read as an empty box.
    EXPECT_TRUE(box.empty);
    // A marker value: two numbers do not make a box, and the failed call must leave the 9 in
    // place.
    box.values[0] = 9;
    EXPECT_FALSE(DNData::GetBox2i(box, Ints({1, 2})));
    EXPECT_EQ(box.values[0], 9);
    DNData stored;
    // The flag wins over the values: values[0] is still 9, yet four zeros are stored.
    box.empty = true;
    EXPECT_TRUE(DNData::SetBox2i(stored, box));
    EXPECT_EQ(stored.Kind(), kBox);
    EXPECT_EQ(Elements<int32_t>(stored), (std::vector<int32_t>{0, 0, 0, 0}));
}

TEST(DNTranslatorTest, TypedAccessorsFallBackToTheDefault)
{
    // Adopt takes over the reference the new node starts with. The handle is a temporary, so each
    // node lives just to the end of the statement that reads it.
    auto node = [](const DNData& d) { return DNValueHandle::Adopt(new DNMemoryDataValue(d)); };
    EXPECT_EQ(node(DNData::FromText("  42  "))->GetInt(-1), 42);
    EXPECT_EQ(node(DNData::FromText("42x"))->GetInt(-1), -1);
    // There is no shortcut from true to 1: "True" does not parse as INT, so the default comes
    // back.
    EXPECT_EQ(node(DNData::FromBool(true))->GetInt(-1), -1);
    EXPECT_EQ(node(DNData::FromInt(7))->GetInt64(0), 7);
    EXPECT_EQ(node(DNData::FromText("8000000000"))->GetInt64(0), 8000000000LL);
    EXPECT_EQ(node(DNData::FromText("true"))->GetBool(false), true);
    // The default is the opposite of the expected value, so a fallback could not pass for a real
    // conversion.
    EXPECT_EQ(node(DNData::FromInt(0))->GetBool(true), false);
    EXPECT_EQ(node(DNData::FromInt(3))->GetFloat(0.0f), 3.0f);
    EXPECT_STREQ(node(DNData::FromInt(7))->GetString(CXString("d")).Text(), "7");
    // Empty text is a value and comes back as such. The default is for a null node or for data
    // with no way to text, such as the raw bytes below.
    EXPECT_STREQ(node(DNData::FromText(""))->GetString(CXString("d")).Text(), "");
    EXPECT_STREQ(DNValue::NullValue()->GetString(CXString("d")).Text(), "d");
    EXPECT_STREQ(node(DNData::FromBytes("x", 1, DNKindRaw))->GetString(CXString("d")).Text(), "d");
}

TEST(DNTranslatorTest, DumpWritesOneLinePerEntry)
{
    DNValueHandle root = DNValueHandle::Adopt(new DNMemoryValue());
    root->SetChild(DNData::FromText("a"), DNData::FromInt(5));
    DNValueHandle folder = root->CreateFolder();
    folder->SetChild(DNData::FromText("b"), DNData::FromText("x"));
    // A folder's line has a key but no value part. Its entries follow with one more space after
    // the prefix.
    root->SetChildValue(DNData::FromText("f"), folder);
    // An entry with a key and no value prints <null> as its value. The last entry below is the
    // reverse case, a value without a key.
    root->Append()->SetKeyData(DNData::FromText("n"));
    // A text of 300 characters is replaced by <large> in the output.
    root->SetChild(DNData::FromText("big"), DNData::FromText(std::string(300, 'q').c_str()));
    root->Append()->SetValueData(DNData::FromBool(false));
    // Capturing has to start before the dump, which writes to standard output.
    testing::internal::CaptureStdout();
    root->DumpToLog("> ");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "> k: a  v: 5\n> k: f\n>  k: b  v: x\n> k: n  v: <null>\n> k: big  v: <large>\n"
              "> k: <null>  v: False\n");
}

// A translator of the caller's: its registration is the registry's end.
class ReverseText final : public DNTranslator
{
public:
    // Without this translator RAW to STRING has no path, so a success in the test below can only
    // come from here.
    ReverseText() { SetKinds(DNKindRaw, DNKindString); }
    CXResult Translate(const DNData& source, DNData& destination) override
    {
        // Works on a copy, so the source may be the same object as the destination. FromText takes
        // a C string, so a zero byte in the data would end the result early.
        std::string s(source.Bytes().View());
        s.assign(s.rbegin(), s.rend());
        destination = DNData::FromText(s.c_str());
        return CXResultOK;
    }
};

TEST(DNTranslatorTest, RegisteredTranslatorsJoinTheSearchAndLeaveIt)
{
    DNData out;
    const DNData raw = DNData::FromBytes("21", 2, DNKindRaw);
    {
        // Construction alone puts the translator into the search, and leaving the scope takes it
        // out again.
        ReverseText reverse;
        EXPECT_EQ(DNTranslate(raw, DNKindString, out), CXResultOK);
        EXPECT_EQ(Text(out), "12");
        // The search joins it with the parser for numbers: "21" becomes "12", then INT 12.
        EXPECT_EQ(DNTranslate(raw, DNKindInt, out), CXResultOK); // then STRING -> INT
        EXPECT_TRUE(out.Equals(DNData::FromInt(12)));
    }
    // The registry is shared by the whole process. A translator left behind would also break the
    // earlier test that expects no path from RAW to STRING.
    EXPECT_EQ(DNTranslate(raw, DNKindString, out), CXResultWrongKind);
}

} // namespace
