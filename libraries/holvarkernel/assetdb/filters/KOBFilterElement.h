#pragma once

#include "text/ZelPString.h"

#include <cstdint>

class AssetIndex;
class AssetIndexRec;
class CXStream;
class KUIDSet;

// The three answers of a filter test. Unknown means the cheap pass cannot
// decide and the record must be asked again with the full evaluation.
enum class KOBFilterMatch : int32_t
{
    NoMatch = 0,
    Unknown = 1,
    Match = 2,
};

// Four ASCII letters, the first in the most significant byte: the type codes
// of the element classes, also stored in front of every element record.
constexpr uint32_t KOBFilterTypeCode(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}
inline constexpr uint32_t KOBFilterTypeGroup = KOBFilterTypeCode('g', 'r', 'u', 'p');
inline constexpr uint32_t KOBFilterTypeBool = KOBFilterTypeCode('b', 'o', 'o', 'l');
inline constexpr uint32_t KOBFilterTypeInt = KOBFilterTypeCode('i', 'n', 't', 'e');
inline constexpr uint32_t KOBFilterTypeString = KOBFilterTypeCode('s', 't', 'r', 'n');
inline constexpr uint32_t KOBFilterTypeTimestamp = KOBFilterTypeCode('t', 'i', 'm', 'e');
inline constexpr uint32_t KOBFilterTypeAssetID = KOBFilterTypeCode('a', 's', 's', 't');

// One node of a search tree: a test of one property of an index record, or a
// group combining other nodes. Every search of the local database (lists,
// pickers, scripts, commands, restriction checks) is such a tree handed to
// FindMatchingAssets.
//
// Match is called from the index's four workers at once: an element never
// changes while a search runs. The record is read; the record's own
// predicates may work out and cache their flags on it, under the index's
// protection (the cheap pass runs under the index lock, the full pass on a
// pinned record outside it).
class KOBFilterElement
{
public:
    KOBFilterElement() = default;
    KOBFilterElement(const KOBFilterElement&) = delete;
    KOBFilterElement& operator=(const KOBFilterElement&) = delete;
    virtual ~KOBFilterElement() = default;

    // What the element tests ("group", "asset-name" ... or "unknown").
    virtual Zel::PString GetFieldName() const { return Zel::PString(); }
    // The tested value as shown in a filter row.
    virtual Zel::PString GetValueText() const { return Zel::PString(); }
    // One of the KOBFilterType* codes; 0 for the base.
    virtual uint32_t GetType() const { return 0; }
    // The element's body (the type code in front is written by the caller).
    virtual bool Write(CXStream& stream) const
    {
        (void)stream;
        return false;
    }
    // Replaces every field from the body.
    virtual bool Read(CXStream& stream)
    {
        (void)stream;
        return false;
    }
    // KUIDs that must be tried even when the index has no record for them.
    virtual void CollectCandidates(KUIDSet& candidates) const { (void)candidates; }
    // With full false the expensive tests (dependencies, validation) answer
    // Unknown instead of doing their work; with full true nothing answers
    // Unknown.
    virtual KOBFilterMatch Match(AssetIndexRec& record, bool full) const
    {
        (void)record;
        (void)full;
        return KOBFilterMatch::NoMatch;
    }
    // Same field name and same value text.
    virtual bool Equals(const KOBFilterElement& other) const
    {
        return GetFieldName() == other.GetFieldName() && GetValueText() == other.GetValueText();
    }

    // Adds to found (not cleared first) every asset this tree accepts: the
    // index's records whose full evaluation gives Match, and the candidate
    // KUIDs without a record that a record holding only that KUID satisfies.
    // Runs over the process index; the overload over a given one.
    void FindMatchingAssets(KUIDSet& found) const;
    void FindMatchingAssets(AssetIndex& index, KUIDSet& found) const;
};

// A range element's test: the value lies within its bounds, each end closed
// (inclusive) or open.
template <typename T>
KOBFilterMatch KOBFilterMatchRange(T value, T low, bool lowInclusive, T high, bool highInclusive)
{
    const bool lowHolds = lowInclusive ? value >= low : value > low;
    const bool highHolds = highInclusive ? value <= high : value < high;
    return lowHolds && highHolds ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
}
