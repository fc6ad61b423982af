#pragma once

#include "filters/KOBFilterElement.h"

// A signed 32-bit value of the record inside an interval whose ends are
// open or closed each.
class KOBFilterElementInt : public KOBFilterElement
{
public:
    enum Kind : int32_t
    {
        kLocalRating = 0, // 255 for an unrated asset
        kAuthor = 1,      // the user id of the KUID
        kVersion = 2,     // the build version in hundredths
    };

    KOBFilterElementInt(int32_t kind, int32_t low, int32_t high, uint8_t lowInclusive, uint8_t highInclusive)
        : m_kind(kind), m_low(low), m_high(high), m_lowInclusive(lowInclusive), m_highInclusive(highInclusive)
    {
    }

    int32_t GetKind() const { return m_kind; }
    int32_t GetLow() const { return m_low; }
    int32_t GetHigh() const { return m_high; }
    uint8_t GetLowInclusive() const { return m_lowInclusive; }
    uint8_t GetHighInclusive() const { return m_highInclusive; }
    // The build version as compared: x 100, + 0.005 in single precision,
    // truncated (3.5 gives 350).
    static int32_t VersionValue(float build);

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeInt; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;

private:
    int32_t m_kind;
    int32_t m_low;
    int32_t m_high;
    uint8_t m_lowInclusive;
    uint8_t m_highInclusive;
};
