#pragma once

#include "UtilCommandContext.h"
#include "UtilCommandReply.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"

#include <string>

// Runs lines on one context, as a session does, and gives the reply text of each.
class Session
{
public:
    Session() : m_context(&m_sessionLog) {}
    std::string Run(const char* line)
    {
        ResultsLog lineLog;
        m_context.PushLog(&lineLog);
        m_result = m_context.ParseAndRun(CXString("/opt/vosk/vosk"), line);
        m_context.PopLog();
        const CXString reply = FormatResultsLogReply(lineLog);
        return std::string(reply.Text(), reply.Length());
    }
    UtilCommandContext& Context() { return m_context; }
    // What the last line's command returned.
    int32_t Result() const { return m_result; }

private:
    ResultsLog m_sessionLog;
    UtilCommandContext m_context;
    int32_t m_result = 0;
};

// Puts an asset subject into a named log, as listing commands do.
inline void AddAsset(ResultsLog& log, int32_t user, int32_t content)
{
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString(), KUID(user, content, 0));
    CXTextBuilder text;
    text.AppendText("asset");
    log.AddEntry(ResultsLevelSuccess, subject, text, nullptr);
    subject->Release();
}
