/*
 * Keeps one chain of open log contexts per thread and sends each message from the innermost
 * context up to the outermost, which writes it to the operation log. The constructor links itself
 * to the former top and the destructor puts that one back, so contexts must nest strictly. With no
 * context open, messages go to the operation log without a group.
 */
#include "results/VoskLogContext.h"

#include "oplog/KOBLog.h"
#include "results/ResultsLog.h"
#include "system/VoskLog.h"
#include "text/CXTextBuilder.h"

#include <mutex>

namespace {

thread_local VoskLogContext* t_current = nullptr;

void KernelSink(int32_t level, const char* text)
{
    VoskLogContext::LogToCurrent(level, text, KUID::Null());
}

} // namespace

VoskLogContext::VoskLogContext(const CXString& title, const KUID& subject)
    : m_parent(t_current), m_title(title), m_subject(subject)
{
    t_current = this;
}

VoskLogContext::~VoskLogContext()
{
    if (m_group)
        KOBLog::Get().Close(m_group);
    t_current = m_parent;
}

void VoskLogContext::Log(int32_t level, const char* text, const KUID& kuid)
{
    // Settled before the climb, so the innermost non-null subject wins; a null one is left for the
    // enclosing contexts to fill.
    const KUID& k = kuid.IsNull() ? m_subject : kuid;
    if (m_parent) {
        m_parent->Log(level, text, k);
        return;
    }
    KOBLog& log = KOBLog::Get();
    // Opened late, so a job that logs nothing leaves no group.
    if (!m_group)
        m_group = log.OpenGroup(nullptr, 0, m_title.Text(), m_subject);
    log.Add(m_group, level, text, k);
}

void VoskLogContext::LogToCurrent(int32_t level, const char* text, const KUID& kuid)
{
    if (!text)
        text = "";
    if (t_current)
        t_current->Log(level, text, kuid);
    else
        KOBLog::Get().Add(nullptr, level, text, kuid);
}

void VoskLogContext::LogBuilderToCurrent(int32_t level, CXTextBuilder& builder, const KUID& kuid)
{
    LogToCurrent(level, builder.Text(), kuid);
}

VoskLogContext* VoskLogContext::Current()
{
    return t_current;
}

void VoskLogContext::InstallKernelSink()
{
    static std::once_flag once;
    std::call_once(once, [] { VoskLog::SetSink(&KernelSink); });
}

void VoskLogContext::AddToResults(ResultsLog* results, int32_t level, const char* text, const KUID& kuid) const
{
    if (!results)
        return;
    HolvarPropertyAssetID* subject = new HolvarPropertyAssetID(Zel::PString(""), kuid.IsNull() ? m_subject : kuid);
    CXTextBuilder builder = CXTextBuilder::InitFromText(text ? text : "");
    results->AddEntry(level, subject, builder, nullptr);
    // Gives up the reference held since new.
    subject->Release();
}
