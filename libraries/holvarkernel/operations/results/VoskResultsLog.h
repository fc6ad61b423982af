#pragma once

#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"

// A log context that collects every message passing through it into a result
// list of its own, which its owner reads.
class VoskResultsLog : public VoskLogContext
{
public:
    VoskResultsLog(const CXString& title, const KUID& subject);

    void Log(int32_t level, const char* text, const KUID& kuid) override;

    ResultsLog& GetResults() { return m_results; }

private:
    ResultsLog m_results;
};
