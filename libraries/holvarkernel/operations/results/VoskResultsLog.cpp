/*
 * Stores each message in its own result list before passing it up the context chain.
 */
#include "results/VoskResultsLog.h"

VoskResultsLog::VoskResultsLog(const CXString& title, const KUID& subject) : VoskLogContext(title, subject) {}

void VoskResultsLog::Log(int32_t level, const char* text, const KUID& kuid)
{
    AddToResults(&m_results, level, text, kuid);
    VoskLogContext::Log(level, text, kuid);
}
