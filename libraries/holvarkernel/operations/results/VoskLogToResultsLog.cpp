/*
 * Copies each message into the borrowed result list, then passes it on unchanged up the context
 * chain.
 */
#include "results/VoskLogToResultsLog.h"

VoskLogToResultsLog::VoskLogToResultsLog(const CXString& title, const KUID& subject, ResultsLog* results)
    : VoskLogContext(title, subject), m_results(results)
{
}

void VoskLogToResultsLog::Log(int32_t level, const char* text, const KUID& kuid)
{
    AddToResults(m_results, level, text, kuid);
    VoskLogContext::Log(level, text, kuid);
}
