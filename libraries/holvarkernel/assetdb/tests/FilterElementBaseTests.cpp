/*
 * Two small subclasses check what the filter element base answers by itself. One overrides nothing
 * and shows the defaults: null texts, type 0, no match and no candidates; the other supplies the
 * field and value texts and shows that equality rests on them.
 */
#include "filters/KOBFilterElement.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDSet.h"

#include <gtest/gtest.h>

namespace {

// The base answers as an element that tests nothing.
class BareElement : public KOBFilterElement
{};

// Equality through the two texts alone.
class NamedElement : public KOBFilterElement
{
public:
    NamedElement(const char* field, const char* value) : m_field(field), m_value(value) {}
    Zel::PString GetFieldName() const override { return m_field; }
    Zel::PString GetValueText() const override { return m_value; }

private:
    Zel::PString m_field;
    Zel::PString m_value;
};

TEST(FilterElementBase, TypeCodesPutTheFirstLetterHighest)
{
    // The code is the four letters in reading order: 0x67 is g, 0x72 r, 0x75 u and 0x70 p. Stored
    // low byte first, they appear reversed.
    EXPECT_EQ(KOBFilterTypeGroup, 0x67727570u);
    EXPECT_EQ(KOBFilterTypeBool, 0x626F6F6Cu);
    EXPECT_EQ(KOBFilterTypeInt, 0x696E7465u);
    EXPECT_EQ(KOBFilterTypeString, 0x7374726Eu);
    EXPECT_EQ(KOBFilterTypeTimestamp, 0x74696D65u);
    EXPECT_EQ(KOBFilterTypeAssetID, 0x61737374u);
    // The numbers are pinned, with Unknown lying between the two definite answers.
    EXPECT_EQ(int32_t(KOBFilterMatch::NoMatch), 0);
    EXPECT_EQ(int32_t(KOBFilterMatch::Unknown), 1);
    EXPECT_EQ(int32_t(KOBFilterMatch::Match), 2);
}

TEST(FilterElementBase, BaseTestsNothingAndAddsNoCandidates)
{
    BareElement element;
    AssetIndexRec record(KUID(7, 1, 0));
    EXPECT_TRUE(element.GetFieldName().IsNull());
    EXPECT_TRUE(element.GetValueText().IsNull());
    EXPECT_EQ(element.GetType(), 0u);
    // The default is a definite NoMatch in the cheap and the full pass, not Unknown.
    EXPECT_EQ(element.Match(record, false), KOBFilterMatch::NoMatch);
    EXPECT_EQ(element.Match(record, true), KOBFilterMatch::NoMatch);
    KUIDSet candidates;
    element.CollectCandidates(candidates);
    EXPECT_TRUE(candidates.IsEmpty());
}

TEST(FilterElementBase, EqualsComparesFieldAndValueTexts)
{
    NamedElement a("asset-name", "abc");
    NamedElement same("asset-name", "abc");
    NamedElement otherValue("asset-name", "abd");
    NamedElement otherField("era-list", "abc");
    // The type is 0 on both sides here, so the texts alone decide.
    EXPECT_TRUE(a.Equals(same));
    EXPECT_FALSE(a.Equals(otherValue));
    EXPECT_FALSE(a.Equals(otherField));
}

} // namespace
