/*
 * Checks how findings are collected and how the value validators of a tag reach their verdicts.
 * The first two tests report straight into an ErrorHandler and read its entries back, partly
 * through a results sink. The validator tests build a small definition in memory, run Validate on
 * a tag with fixed answers and look at what arrived in the sink. The sink keeps entries in order
 * of arrival, so a test can check the size first and then index them.
 */
#include "containers/TagContainer.h"
#include "fileops/KOBResultsSink.h"
#include "findings/NIMErrorHandler.h"
#include "tags/ConfigTag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorded
{
    int32_t level;
    std::string text;
    KUID subject;
};

// Takes its own copy of each entry's text, so the entries can still be compared after Validate has
// returned. The tag container argument is not kept.
class RecordingSink : public KOBResultsSink
{
public:
    void AddEntry(int32_t severity, const CXString& text, const TagContainer&, const KUID& subject) override
    {
        entries.push_back(Recorded{severity, text.Text(), subject});
    }
    std::vector<Recorded> entries;
};

// Answers with the name, value and type given by the test, so Validate can run without a container
// or an asset around the tag. The type is the plain data type number; most tests pass 2, for which
// even the text "abc" draws no number format finding.
class ValueTag : public ConfigTag
{
public:
    ValueTag(const char* name, const char* value, int32_t type)
        : ConfigTag(Zel::PString(name)), m_value(value), m_type(type)
    {
    }
    Zel::PString GetValue() const override { return m_value; }
    Zel::PString GetContainerName() const override { return Zel::PString("box"); }
    int32_t GetDataType() const override { return m_type; }

private:
    Zel::PString m_value;
    int32_t m_type;
};

CXTextBuilder Text(const char* text)
{
    return CXTextBuilder::InitFromText(text);
}

// Wraps the entries as validation { name { parameters } }, the layout in which Validate looks for
// its validators. The name is the key of the inner container and has to match the validator's name
// exactly.
TagContainer Validators(std::initializer_list<std::pair<const char*, TagContainer>> entries)
{
    TagContainer definition = TagContainer::MakeNew();
    TagContainer validation = TagContainer::MakeNew();
    for (auto entry : entries)
        validation.SetSoup(Zel::PString(entry.first), entry.second);
    definition.SetSoup(Zel::PString("validation"), validation);
    return definition;
}

// A null bound leaves its tag out altogether, which is not the same as a bound of 0: Range("1",
// nullptr) has no upper limit.
TagContainer Range(const char* min, const char* max)
{
    TagContainer p = TagContainer::MakeNew();
    if (min)
        p.SetFloat(Zel::PString("min"), float(std::atof(min)));
    if (max)
        p.SetFloat(Zel::PString("max"), float(std::atof(max)));
    return p;
}

} // namespace

TEST(NIMErrorHandler, RepeatsAreDroppedWhateverTheirLevel)
{
    NIMLib::ErrorHandler handler;
    ValueTag a("a", "", 2), b("b", "", 2);
    // The handler's own address, cast, gives a container identity that differs from null. No
    // Container lives there, so the pointer is good for comparison but must not be read through.
    const auto* box = reinterpret_cast<const NIMLib::Container*>(&handler);
    CXTextBuilder t = Text("$nim_val_notzero");
    EXPECT_TRUE(handler.Report(3, t, &a, box));
    // Text, tag and container equal the first report, so this is a repeat although the level
    // changed from 3 to 2. The reports below each change one of those three and count as new.
    EXPECT_FALSE(handler.Report(2, t, &a, box));
    EXPECT_TRUE(handler.Report(3, t, &b, box));
    EXPECT_TRUE(handler.Report(3, t, &a, nullptr));
    CXTextBuilder longer = Text("$nim_val_notzero!");
    EXPECT_TRUE(handler.Report(3, longer, &a, box));
    CXTextBuilder note = Text("loaded");
    EXPECT_TRUE(handler.Report(1, note, &a, box));
    // Five reports returned true but four entries are kept: true means that the report was no
    // repeat, not that it was stored.
    EXPECT_EQ(handler.GetEntries().size(), 4u);
    EXPECT_EQ(handler.GetEntries()[0]->text.View(), "$nim_val_notzero");
}

TEST(NIMErrorHandler, RemovalsHandOverAndWarnings)
{
    NIMLib::ErrorHandler handler;
    const auto* box = reinterpret_cast<const NIMLib::Container*>(&handler);
    CXTextBuilder m = Text("message"), w1 = Text("w1"), w2 = Text("w2");
    handler.Report(0, m, nullptr, box);
    EXPECT_FALSE(handler.HasErrorsOrWarnings());
    handler.Report(2, w1, nullptr, box);
    handler.Report(7, w2, nullptr, box);
    EXPECT_TRUE(handler.HasErrorsOrWarnings());
    RecordingSink sink;
    const KUID asset(1, 2, 0);
    // Just the two reports of level 2 and above are handed over, in the order they came and with
    // their level unchanged, so 7 arrives as 7. The asset becomes the subject of the entries.
    handler.CopyToResultsLog(sink, &asset);
    ASSERT_EQ(sink.entries.size(), 2u);
    EXPECT_EQ(sink.entries[0].level, 2);
    EXPECT_EQ(sink.entries[1].level, 7);
    EXPECT_EQ(sink.entries[1].subject, asset);
    // The three reports named the same container, yet both warnings survive, so this call does not
    // wipe out a container's findings.
    handler.RemoveContainerEntry(box);
    ASSERT_EQ(handler.GetEntries().size(), 2u);
    EXPECT_EQ(handler.GetEntries()[0]->text.View(), "w1");

    std::vector<std::pair<int32_t, CXTextBuilder>> imported;
    EXPECT_TRUE(handler.ImportEntries(imported, nullptr, nullptr));
    // Levels are not a plain scale of severity in an import: 4 passes while 3 makes the result
    // false, so a test for "3 or more" would be wrong here.
    imported.emplace_back(4, Text("success"));
    EXPECT_TRUE(handler.ImportEntries(imported, nullptr, nullptr));
    imported.emplace_back(3, Text("loader error"));
    EXPECT_FALSE(handler.ImportEntries(imported, nullptr, nullptr));
}

TEST(NIMValueValidators, NumberChecksReportOnceWithTheirKeys)
{
    // A value may hold several numbers but yields one finding per validator: "0 0 5" has two zeros
    // and one entry. For "5,11" against 1 to 10, the 5 passes and the 11 makes the finding.
    // Separators matter, as "1,2" passes isnotzero and "1, 2" does not.
    const struct
    {
        const char* value;
        const char* validator;
        TagContainer parameters;
        size_t findings;
        const char* text;
    } cases[] = {
        {"", "isnotzero", TagContainer(), 1, "$nim_val_notzero"},
        {"0 0 5", "isnotzero", TagContainer(), 1, "$nim_val_notzero"},
        {"1,2", "isnotzero", TagContainer(), 0, ""},
        {"1, 2", "isnotzero", TagContainer(), 1, "$nim_val_notzero"},
        {"-0.5 3", "ispositive", TagContainer(), 1, "$nim_val_notpositive"},
        {"0", "ispositive", TagContainer(), 0, ""},
        {"5,11", "range", Range("1", "10"), 1, "$nim_val_notwithinrange"},
        {"5", "range", Range("1", "10"), 0, ""},
        {"1e30", "range", Range("1", nullptr), 0, ""},
        {"-1e30", "range", Range(nullptr, "10"), 0, ""},
        {"-3", "range", Range(nullptr, "-4"), 1, "$nim_val_notwithinrange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.validator) + " " + c.value);
        ValueTag tag("t", c.value, 2);
        RecordingSink sink;
        // The result is true in the rows with a finding too; the sink tells whether the value
        // passed.
        EXPECT_TRUE(tag.Validate(Validators({{c.validator, c.parameters}}), sink));
        ASSERT_EQ(sink.entries.size(), c.findings);
        if (c.findings) {
            EXPECT_EQ(sink.entries[0].text, c.text);
        }
    }
}

TEST(NIMValueValidators, RangeTextAndUnknownNames)
{
    CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup([](const char* tag, CXTextBuilder& text) {
        if (std::string(tag) != "$nim_val_notwithinrange")
            return false;
        text.AssignText("$(TAG_NAME) $(VALUE) not in $(MIN)..$(MAX)");
        return true;
    });
    ValueTag tag("speed", "5,11", 2);
    RecordingSink sink;
    tag.Validate(Validators({{"range", Range("1", "10")}}), sink);
    // Put back before the first ASSERT, which leaves the test at once on failure and would leave
    // this lookup in place for later tests.
    CXTextBuilder::SetTextTagLookup(previous);
    ASSERT_EQ(sink.entries.size(), 1u);
    // The text shows the whole value, not just the 11 that failed, and writes the bounds with two
    // decimals.
    EXPECT_EQ(sink.entries[0].text, "speed 5,11 not in 1.00..10.00");

    RecordingSink other;
    // Validator names are case-sensitive. An unknown one makes the result false and adds no
    // finding, the reverse of a failed check.
    EXPECT_FALSE(tag.Validate(Validators({{"Range", Range("1", "10")}}), other));
    EXPECT_TRUE(other.entries.empty());
}

TEST(NIMValueValidators, NumberFormatOfIntAndFloatTags)
{
    // The definition is empty, so these findings come from the tag's type alone. The int check is
    // loose about the place of a minus sign, as "1-2" passes, while the float check refuses the
    // exponent in "1e5".
    const struct
    {
        const char* value;
        int32_t type;
        const char* finding;
    } cases[] = {
        {"1-2", NIMLib::DataTypeInt, nullptr},
        {"1.5", NIMLib::DataTypeInt, "$nim_container_notinteger"},
        {"1e5", NIMLib::DataTypeFloat, "$nim_container_notfloat"},
        {"-1.5", NIMLib::DataTypeFloat, nullptr},
        {"", NIMLib::DataTypeFloat, nullptr},
        {"abc", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ValueTag tag("t", c.value, c.type);
        RecordingSink sink;
        EXPECT_TRUE(tag.Validate(TagContainer::MakeNew(), sink));
        ASSERT_EQ(sink.entries.size(), c.finding ? 1u : 0u);
        if (c.finding) {
            EXPECT_EQ(sink.entries[0].text, c.finding);
        }
    }
    // Literal numbers instead of enumerators, so that a change in the numbering shows up here.
    EXPECT_EQ(NIMLib::DataTypeFromName("rgb"), 6);
    EXPECT_EQ(NIMLib::DataTypeFromName("stringkuidbrowser"), 20);
    EXPECT_EQ(NIMLib::DataTypeFromName("Float"), 22);
}
