/*
 * Replays the collected findings in the order they were added, either as lines of the current log
 * or into another sink.
 */
#include "database/KOBCollectedResults.h"

#include "system/VoskLog.h"

void KOBCollectedResults::CopyToLog(const KUID& kuid) const
{
    // Without findings the log gets no heading either.
    if (m_entries.empty())
        return;
    VoskLog::LogToCurrent(1, CXString::Format("Asset Validation: %s", kuid.ToString().Text()).Text());
    for (const Entry& entry : m_entries)
        VoskLog::LogToCurrent(entry.severity, entry.text.Text());
}

void KOBCollectedResults::CopyTo(KOBResultsSink& sink) const
{
    for (const Entry& entry : m_entries)
        sink.AddEntry(entry.severity, entry.text, entry.parameters, entry.subject);
}
