/*
 * Keeps a stack of the views being culled, together with the dump state of each. BeginView and
 * EndView must be paired, since the live dump flags and indent mirror the top entry and are
 * restored from it. Dump lines go to the sink of the top entry. CullNestedView guards against
 * culling a view twice in a frame.
 */
#include "scene/CullContext.h"

#include "dump/SceneDumpFile.h"
#include "scene/SceneView.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace E2 {

CullContext::CullContext(void* cullStage, uint8_t cameraSlot, int32_t frame, void* jobRecord)
    : m_cullStage(cullStage), m_cameraSlot(cameraSlot), m_frame(frame), m_jobRecord(jobRecord)
{
}

void CullContext::BeginView(void* drawStateCache, SceneView* view, void* payload)
{
    // Saves the live indent in the enclosing view's entry, where EndView picks it up again.
    if (!m_entries.empty())
        m_entries.back().dumpIndent = m_dumpIndent;
    ViewEntry entry;
    entry.drawStateCache = drawStateCache;
    entry.view = view;
    entry.dumpPayload = payload;
    // A parent dump that covers children overrides the nested view's own request, and its payload
    // replaces the one passed in.
    if (!m_entries.empty() && m_entries.back().dumpOn && m_entries.back().applyToChildren) {
        const ViewEntry& parent = m_entries.back();
        entry.dumpOn = parent.dumpOn;
        entry.applyToChildren = parent.applyToChildren;
        entry.limitedToVisible = parent.limitedToVisible;
        entry.dumpIndent = parent.dumpIndent;
        entry.dumpPayload = parent.dumpPayload;
        entry.sink = parent.sink;
    } else if (view) {
        const SceneView::DumpRequest request = view->GetDumpRequest();
        // A negative frame means no request; otherwise the dump runs only in the exact frame asked
        // for.
        if (request.frame >= 0 && request.frame == m_frame) {
            entry.dumpOn = 1;
            entry.applyToChildren = request.applyToChildren;
            entry.limitedToVisible = request.limitedToVisible;
            const Zel::PString label = view->GetDumpLabel();
            if (label.Length() > 0)
                entry.sink = SceneDumpFile::Open(label.Text());
        }
    }
    m_dumpOn = entry.dumpOn;
    m_limited = entry.limitedToVisible;
    m_entries.push_back(std::move(entry));
}

void CullContext::EndView()
{
    if (m_entries.empty())
        return;
    m_entries.pop_back();
    if (m_entries.empty()) {
        m_dumpOn = 0;
        m_limited = 0;
        m_dumpIndent = 0;
        return;
    }
    const ViewEntry& current = m_entries.back();
    m_dumpOn = current.dumpOn;
    m_limited = current.limitedToVisible;
    m_dumpIndent = current.dumpIndent;
}

void CullContext::SetSink(std::shared_ptr<CullDumpSink> sink)
{
    if (!m_entries.empty())
        m_entries.back().sink = std::move(sink);
}

void CullContext::DumpLine(const char* format, ...)
{
    if (m_entries.empty() || !m_entries.back().sink || !*m_entries.back().sink)
        return;
    // Text beyond 1024 characters is cut off; the indent and newline are added outside that limit.
    char text[kMaxDumpLine + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Two spaces per level, so indent 3 gives six; a negative indent gives none.
    std::string line(static_cast<size_t>(std::max(0, m_dumpIndent)) * 2, ' ');
    line += text;
    line += '\n';
    (*m_entries.back().sink)(line);
}

void CullContext::DumpDebugName(const char* label, const char* name)
{
    if (name && *name)
        DumpLine("%s DebugName: %s", label, name);
}

bool CullContext::CullNestedView(SceneView* view)
{
    if (!view || std::find(m_nested.begin(), m_nested.end(), view) != m_nested.end())
        return false;
    if (view->GetLastAddedFrame() == m_frame)
        return false;
    // Marked before the cull runs, so a view that reaches itself again is refused.
    view->SetLastAddedFrame(m_frame);
    m_nested.push_back(view);
    if (m_nestedCull)
        m_nestedCull(*this, view);
    // Searched afresh because nested culls may have grown the vector and invalidated earlier
    // iterators.
    m_nested.erase(std::find(m_nested.begin(), m_nested.end(), view));
    return true;
}

} // namespace E2
