/*
 * Joins child filters into one answer by AND or OR, with an optional negation at the end. A child
 * may itself be a group, so matching, text, storage and candidate collection all walk down a tree
 * by calling the same method on each child in order. That order matters: it decides which tests
 * run before the answer is settled, and two groups with the same children in another order are not
 * equal.
 */
#include "filters/KOBFilterElementGroup.h"

#include "filters/KOBFilterStreams.h"
#include "streams/CXStream.h"
#include "text/CXTextBuilder.h"

KOBFilterElementGroup::KOBFilterElementGroup(KOBFilterElement* first)
{
    Add(first);
}

void KOBFilterElementGroup::Add(KOBFilterElement* element)
{
    if (element)
        m_elements.emplace_back(element);
}

// The element gets a group of its own so that the negation covers it alone and not its siblings.
// With null that inner group stays empty and, being negated, matches nothing.
void KOBFilterElementGroup::AddNot(KOBFilterElement* element)
{
    auto* group = new KOBFilterElementGroup(element);
    group->SetNegate(1);
    Add(group);
}

Zel::PString KOBFilterElementGroup::GetFieldName() const
{
    return Zel::PString("group");
}

// Gives a list such as "local:(true), version:([350,350])". The AND/OR choice and the negation do
// not show, so groups that differ only in those read alike.
Zel::PString KOBFilterElementGroup::GetValueText() const
{
    CXTextBuilder text;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (i > 0)
            text.AppendText(", ");
        text.AppendText(m_elements[i]->GetFieldName().TextOrEmpty());
        text.AppendText(":(");
        text.AppendText(m_elements[i]->GetValueText().TextOrEmpty());
        text.AppendText(")");
    }
    return Zel::PString(text.Text(), uint32_t(text.Length()));
}

bool KOBFilterElementGroup::Write(CXStream& stream) const
{
    stream.WriteByte(m_matchAll ? 1 : 0);
    stream.WriteByte(m_negate ? 1 : 0);
    // The count goes ahead of the children because Read relies on it to know how many to expect.
    const uint32_t count = uint32_t(m_elements.size());
    stream.Write(&count, sizeof count);
    for (const auto& element : m_elements) {
        if (!KOBWriteFilterElement(element.get(), stream))
            return false;
    }
    return true;
}

bool KOBFilterElementGroup::Read(CXStream& stream)
{
    m_matchAll = KOBFilterReadByte(stream) ? 1 : 0;
    m_negate = KOBFilterReadByte(stream) ? 1 : 0;
    // Reading replaces what the group held. If a child fails later, the children read up to then
    // stay in the group.
    m_elements.clear();
    uint32_t count = 0;
    if (stream.ReadBytes(&count, sizeof count) != sizeof count)
        return true;
    // A count beyond the bytes left is a damaged record: stop where the
    // stream ends instead of reading zeros for ever.
    for (uint32_t i = 0; i < count; ++i) {
        if (KOBFilterStreamExhausted(stream))
            return false;
        KOBFilterElement* element = KOBReadFilterElement(stream);
        if (!element)
            return false;
        Add(element);
    }
    return true;
}

// Candidates come from every child, whatever the AND/OR choice and the negation say; this gathers
// KUIDs and does not test them.
void KOBFilterElementGroup::CollectCandidates(KUIDSet& candidates) const
{
    for (const auto& element : m_elements)
        element->CollectCandidates(candidates);
}

KOBFilterMatch KOBFilterElementGroup::Match(AssetIndexRec& record, bool full) const
{
    KOBFilterMatch value = KOBFilterMatch::Match;
    if (!m_elements.empty()) {
        // The deciding answer ends the loop at once, so a cheap test that
        // fails first spares the expensive ones after it.
        const KOBFilterMatch decides = m_matchAll ? KOBFilterMatch::NoMatch : KOBFilterMatch::Match;
        // Start from the answer that holds if no child objects: AND begins at Match and falls on a
        // NoMatch, OR begins at NoMatch and rises on a Match.
        value = m_matchAll ? KOBFilterMatch::Match : KOBFilterMatch::NoMatch;
        for (const auto& element : m_elements) {
            const KOBFilterMatch answer = element->Match(record, full);
            if (answer == decides) {
                value = decides;
                break;
            }
            // Unknown is kept but does not end the loop, as a later child can still decide. For
            // AND, Unknown then NoMatch gives NoMatch, while Unknown then Match stays Unknown.
            if (answer == KOBFilterMatch::Unknown)
                value = KOBFilterMatch::Unknown;
        }
    }
    if (m_negate) {
        if (value == KOBFilterMatch::Match)
            return KOBFilterMatch::NoMatch;
        if (value == KOBFilterMatch::NoMatch)
            return KOBFilterMatch::Match;
    }
    return value;
}

bool KOBFilterElementGroup::Equals(const KOBFilterElement& other) const
{
    if (other.GetType() != KOBFilterTypeGroup)
        return false;
    const auto& group = static_cast<const KOBFilterElementGroup&>(other);
    // The flags are compared as truth values because the setters store any byte, so 1 and 2 count
    // as the same.
    if (group.m_elements.size() != m_elements.size() || (group.m_negate != 0) != (m_negate != 0) ||
        (group.m_matchAll != 0) != (m_matchAll != 0))
        return false;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        // Asked in both directions, since each child answers through its own virtual Equals; this
        // keeps the result the same whichever group is asked.
        if (!m_elements[i]->Equals(*group.m_elements[i]) || !group.m_elements[i]->Equals(*m_elements[i]))
            return false;
    }
    return true;
}
