/*
 * Tests a record's KUID against a chosen set in one of three ways, picked by the kind. Group
 * members are gathered into a second set when the element is built or read, so matching a group is
 * a plain set look-up. The descendent test instead asks the services during the search, following
 * replacements step by step, and is left to the full pass. Only the kind and the chosen KUIDs are
 * stored in a stream.
 */
#include "filters/KOBFilterElementAssetID.h"

#include "filters/KOBFilterServices.h"
#include "filters/KOBFilterStreams.h"
#include "index/AssetIndexRec.h"
#include "streams/CXStream.h"
#include "text/CXTextBuilder.h"

KOBFilterElementAssetID::KOBFilterElementAssetID(int32_t kind, const std::vector<KUID>& kuids) : m_kind(kind)
{
    for (const KUID& kuid : kuids)
        m_chosen.Insert(kuid);
    UpdateExpandedSet();
}

KOBFilterElementAssetID::KOBFilterElementAssetID(int32_t kind, const KUIDSet& kuids) : m_kind(kind), m_chosen(kuids)
{
    UpdateExpandedSet();
}

KOBFilterElementAssetID::KOBFilterElementAssetID(int32_t kind, const KUID& kuid) : m_kind(kind)
{
    if (!kuid.IsNull())
        m_chosen.Insert(kuid);
    UpdateExpandedSet();
}

// The members are a snapshot: a group that changes later is seen only after another call. Other
// kinds return early and leave the expanded set untouched.
void KOBFilterElementAssetID::UpdateExpandedSet()
{
    if (m_kind != kAssetGroup)
        return;
    m_expanded.Clear();
    KOBFilterServices& services = KOBFilterServices::Get();
    for (const KUID& group : m_chosen) {
        if (!group.IsNull())
            services.GetAssetGroupMembers(group, m_expanded);
    }
}

Zel::PString KOBFilterElementAssetID::GetFieldName() const
{
    switch (m_kind) {
    case kAssetID:
        return Zel::PString("asset-id");
    case kAssetDescendent:
        return Zel::PString("asset-descendent");
    case kAssetGroup:
        return Zel::PString("asset-group");
    default:
        return Zel::PString("unknown");
    }
}

Zel::PString KOBFilterElementAssetID::GetValueText() const
{
    CXTextBuilder text;
    bool first = true;
    for (const KUID& kuid : m_chosen) {
        if (!first)
            text.AppendText(", ");
        first = false;
        text.AppendText(kuid.ToString().TextOrEmpty());
    }
    return Zel::PString(text.Text(), uint32_t(text.Length()));
}

bool KOBFilterElementAssetID::Write(CXStream& stream) const
{
    // Layout: kind, count, then two integers for each KUID, content before packed. Read takes them
    // in the same order, so the two must change together.
    StreamWriteInt32(stream, m_kind);
    StreamWriteInt32(stream, int32_t(m_chosen.Size()));
    for (const KUID& kuid : m_chosen) {
        uint32_t packed = 0;
        int32_t content = 0;
        kuid.GetPacked(packed, content);
        StreamWriteInt32(stream, content);
        StreamWriteInt32(stream, int32_t(packed));
    }
    return true;
}

bool KOBFilterElementAssetID::Read(CXStream& stream)
{
    m_kind = KOBFilterReadInt32(stream);
    const int32_t count = KOBFilterReadInt32(stream);
    m_chosen.Clear();
    // The count is only an upper limit: the loop stops when the stream runs out, and a zero or
    // negative count reads nothing.
    for (int32_t i = 0; i < count; ++i) {
        if (KOBFilterStreamExhausted(stream))
            break;
        const int32_t content = KOBFilterReadInt32(stream);
        const uint32_t packed = uint32_t(KOBFilterReadInt32(stream));
        // A pair cut short by a stream failure goes in as the null KUID rather than one built from
        // half-read numbers.
        m_chosen.Insert(stream.HasFailed() ? KUID::Null() : KUID::Unpack(packed, content));
    }
    // Needed because the update returns early for kinds other than groups; an element that held a
    // group before would keep its old members.
    m_expanded.Clear();
    UpdateExpandedSet();
    return true;
}

void KOBFilterElementAssetID::CollectCandidates(KUIDSet& candidates) const
{
    for (const KUID& kuid : m_chosen)
        candidates.Insert(kuid);
}

// With C chosen, A replaced by B and B by C, the walk from A passes B and ends true at C. With
// only D chosen, C yields itself, is already seen, and the answer is false. The seen set also ends
// a chain that loops.
bool KOBFilterElementAssetID::IsReplacedByChosen(const KUID& start) const
{
    if (m_chosen.Contains(start))
        return true;
    // The replacement look-up gives a KUID itself when nothing replaces it,
    // so a chain that ends at an asset not chosen comes back to a KUID
    // already seen: the walk stops there.
    KOBFilterServices& services = KOBFilterServices::Get();
    KUIDSet seen{start};
    KUID current = start;
    for (;;) {
        const KUID next = services.GetReplacingAsset(current);
        if (next.IsNull())
            return false;
        if (m_chosen.Contains(next))
            return true;
        if (!seen.Insert(next).second)
            return false;
        current = next;
    }
}

KOBFilterMatch KOBFilterElementAssetID::Match(AssetIndexRec& record, bool full) const
{
    switch (m_kind) {
    case kAssetID:
        return m_chosen.Contains(record.kuid) ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
    case kAssetGroup:
        return m_expanded.Contains(record.kuid) ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
    case kAssetDescendent:
        // Each step of the chain is a service look-up, too costly for the cheap pass, which runs
        // under the index lock.
        if (!full)
            return KOBFilterMatch::Unknown;
        return IsReplacedByChosen(record.kuid) ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
    default:
        return KOBFilterMatch::NoMatch;
    }
}

bool KOBFilterElementAssetID::Equals(const KOBFilterElement& other) const
{
    // The type is checked before the cast below, which is valid only for this class.
    if (other.GetType() != KOBFilterTypeAssetID || other.GetFieldName() != GetFieldName())
        return false;
    const auto& chosen = static_cast<const KOBFilterElementAssetID&>(other).m_chosen;
    // Equal sizes keep the paired walk below from running past the end of either set. The expanded
    // members are not compared, as they derive from the chosen groups.
    if (chosen.Size() != m_chosen.Size())
        return false;
    auto a = m_chosen.begin();
    for (auto b = chosen.begin(); b != chosen.end(); ++a, ++b) {
        if (*a != *b)
            return false;
    }
    return true;
}
