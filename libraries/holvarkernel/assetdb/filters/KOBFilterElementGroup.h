#pragma once

#include "filters/KOBFilterElement.h"

#include <memory>
#include <vector>

// AND or OR over its elements in three values, optionally negated. Owns its
// elements; an empty group matches everything (negated: nothing).
class KOBFilterElementGroup : public KOBFilterElement
{
public:
    // An empty AND group, not negated; a first element is taken over.
    explicit KOBFilterElementGroup(KOBFilterElement* first = nullptr);

    // Appends and takes ownership (null is ignored).
    void Add(KOBFilterElement* element);
    // Appends a negated AND group holding the element.
    void AddNot(KOBFilterElement* element);
    void SetNegate(uint8_t negate) { m_negate = negate; }
    void SetMatchAll(uint8_t matchAll) { m_matchAll = matchAll; }
    uint8_t GetNegate() const { return m_negate; }
    uint8_t GetMatchAll() const { return m_matchAll; }
    size_t GetCount() const { return m_elements.size(); }
    const KOBFilterElement* GetElement(size_t i) const { return i < m_elements.size() ? m_elements[i].get() : nullptr; }
    void Clear() { m_elements.clear(); }

    Zel::PString GetFieldName() const override;
    Zel::PString GetValueText() const override;
    uint32_t GetType() const override { return KOBFilterTypeGroup; }
    bool Write(CXStream& stream) const override;
    bool Read(CXStream& stream) override;
    void CollectCandidates(KUIDSet& candidates) const override;
    KOBFilterMatch Match(AssetIndexRec& record, bool full) const override;
    bool Equals(const KOBFilterElement& other) const override;

private:
    uint8_t m_matchAll = 1;
    uint8_t m_negate = 0;
    std::vector<std::unique_ptr<KOBFilterElement>> m_elements;
};
