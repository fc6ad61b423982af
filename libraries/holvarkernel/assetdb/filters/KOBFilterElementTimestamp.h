#pragma once

#include "filters/KOBFilterElement.h"

// A time of the record (seconds since 1970) inside an interval whose ends
// are open or closed each.
class KOBFilterElementTimestamp : public KOBFilterElement
{
public:
    enum Kind : int32_t
    {
        kInstallation = 0,
        kModification = 1,
    };

    KOBFilterElementTimestamp(int32_t kind, uint64_t low, uint64_t high, uint8_t lowInclusive, uint8_t highInclusive)
        : m_kind(kind), m_low(low), m_high(high), m_lowInclusive(lowInclusive), m_highInclusive(highInclusive)
    {
    }

    int32_t GetKind() const { return m_kind; }
    uint64_t GetLow() const { return m_low; }
    uint64_t GetHigh() const { return m_high; }
    uint8_t GetLowInclusive() const { return m_lowInclusive; }
    uint8_t GetHighInclusive() const { return m_highInclusive; }
    // The installation time as searched: a record without any storage
    // that remembers an earlier installation is found by that one.
    static uint64_t InstallationTimeOf(const AssetIndexRec& record);

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeTimestamp; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;

private:
    int32_t m_kind;
    uint64_t m_low;
    uint64_t m_high;
    uint8_t m_lowInclusive;
    uint8_t m_highInclusive;
};
