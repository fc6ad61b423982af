#pragma once

#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

class CXTextBuilder;
class ResultsLog;
struct KOBLogEntry;

// A scoped logging context on the calling thread: code anywhere below a job
// writes through LogToCurrent without knowing who listens. A message goes to
// the innermost open context, climbs the chain of enclosing ones, and ends in
// one group of the operation log, opened by the outermost context at its
// first message. (The kernel's own VoskLog reaches this through its sink.)
// Contexts are destroyed on the thread that made them, innermost first.
class VoskLogContext
{
public:
    VoskLogContext(const CXString& title, const KUID& subject);
    VoskLogContext(const VoskLogContext&) = delete;
    VoskLogContext& operator=(const VoskLogContext&) = delete;
    virtual ~VoskLogContext();

    // The given KUID, or this context's subject when it is the null KUID, is
    // what the message is about.
    virtual void Log(int32_t level, const char* text, const KUID& kuid);

    static void LogToCurrent(int32_t level, const char* text, const KUID& kuid);
    static void LogBuilderToCurrent(int32_t level, CXTextBuilder& builder, const KUID& kuid);
    static VoskLogContext* Current();

    // Makes the kernel's log sink lead here (once per process; start-up of
    // the operation log calls it).
    static void InstallKernelSink();

    const KUID& GetSubject() const { return m_subject; }
    const CXString& GetTitle() const { return m_title; }

protected:
    // Copies a message into a result list, about the given KUID or this
    // context's subject.
    void AddToResults(ResultsLog* results, int32_t level, const char* text, const KUID& kuid) const;

private:
    KOBLogEntry* m_group = nullptr;
    VoskLogContext* m_parent;
    CXString m_title;
    KUID m_subject;
};
