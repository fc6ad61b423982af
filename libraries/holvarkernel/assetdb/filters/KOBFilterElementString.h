#pragma once

#include "filters/KOBFilterElement.h"

#include <string_view>

// A text test: the display name (part of it, or the whole name compared in
// the collating order), or a pattern over one of the record's lists.
class KOBFilterElementString : public KOBFilterElement
{
public:
    enum Kind : int32_t
    {
        kAssetName = 0,
        kCategoryList = 1,
        kEraList = 2,
        kKeywordList = 3,
        kRegionList = 4,
    };

    // A name text in double quotes loses them and becomes an exact test.
    KOBFilterElementString(int32_t kind, const Zel::PString& text);

    int32_t GetKind() const { return m_kind; }
    const Zel::PString& GetText() const { return m_text; }
    uint8_t GetExact() const { return m_exact; }
    // Whole-name equality through the collating weights (letters fold, the
    // control bytes all weigh 255).
    static bool CollatesEqual(std::string_view a, std::string_view b);
    // The text occurs in the name, letters compared without case.
    static bool ContainsNoCase(std::string_view name, std::string_view text);

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeString; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;

private:
    int32_t m_kind;
    Zel::PString m_text;
    uint8_t m_exact = 0;
};
