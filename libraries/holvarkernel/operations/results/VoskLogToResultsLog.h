#pragma once

#include "results/VoskLogContext.h"

class ResultsLog;

// A log context that also copies every message passing through it into a
// result list it does not own (which must outlive it; may be null).
class VoskLogToResultsLog : public VoskLogContext
{
public:
    VoskLogToResultsLog(const CXString& title, const KUID& subject, ResultsLog* results);

    void Log(int32_t level, const char* text, const KUID& kuid) override;

    ResultsLog* GetResults() const { return m_results; }

private:
    ResultsLog* m_results;
};
