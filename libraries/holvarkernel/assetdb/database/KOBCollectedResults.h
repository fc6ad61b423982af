#pragma once

#include "fileops/KOBResultsSink.h"

#include <vector>

// The findings of one validation, kept until they go to the log or to a
// caller's results log.
class KOBCollectedResults final : public KOBResultsSink
{
public:
    struct Entry
    {
        int32_t severity;
        CXString text;
        TagContainer parameters;
        KUID subject;
    };

    void AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters, const KUID& subject) override
    {
        m_entries.push_back({severity, text, parameters, subject});
    }
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool IsEmpty() const { return m_entries.empty(); }

    // A heading "Asset Validation: <KUID>" and each finding, to the current log.
    void CopyToLog(const KUID& kuid) const;
    void CopyTo(KOBResultsSink& sink) const;

private:
    std::vector<Entry> m_entries;
};
