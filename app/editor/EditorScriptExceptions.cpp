/*
 * Compares each log handed to Follow with the last one kept and turns a difference into what the
 * notice shows. The notice is made on the first non-empty log and reused after that; its click
 * goes through OnNoticeEvent to OpenDialog. The dialog has this object as its source, so
 * GetExceptionRecords and SetExceptionDialogOpen go through the session to the world and do not
 * use the copy kept here.
 */
#include "EditorScriptExceptions.h"

#include "AppWorldScripts.h"
#include "EditorRouteSession.h"
#include "exceptions/DlgExceptionNotify.h"
#include "exceptions/DlgExceptionWindow.h"
#include "element/UIWindowSystem.h"

#include <algorithm>

EditorScriptExceptions::EditorScriptExceptions(EditorRouteSession& session, UIWindowSystem* system)
    : m_session(session), m_system(system)
{
}

EditorScriptExceptions::~EditorScriptExceptions() { CloseWindows(); }

void EditorScriptExceptions::CloseWindows()
{
    if (m_notice)
        m_notice->Close();
    if (m_window) {
        // Its dialog's end still reaches the log: the session is there.
        DlgExceptionWindow* window = m_window;
        // Cleared before Close, whose end callback writes the same member; the local copy keeps
        // the pointer for the calls below.
        m_window = nullptr;
        if (!window->IsWindowClosed())
            window->Close();
    }
}

DlgExceptionNotify* EditorScriptExceptions::GetNotice() const
{
    return static_cast<DlgExceptionNotify*>(m_notice);
}

bool EditorScriptExceptions::IsNoticeVisible() const
{
    return m_notice && m_notice->IsVisible();
}

void EditorScriptExceptions::Follow(std::vector<ScriptExceptionRecord> records, double now)
{
    // A repeat of a known exception (its count going from 3 to 4) is a change and brings the
    // notice back, while an unchanged log leaves a notice hidden by a click as it is.
    const auto same = [](const ScriptExceptionRecord& a, const ScriptExceptionRecord& b) {
        return a.count == b.count && a.message == b.message;
    };
    if (std::equal(records.begin(), records.end(), m_records.begin(), m_records.end(), same))
        return;
    m_records = std::move(records);
    if (m_records.empty()) {
        if (m_notice)
            m_notice->SetVisible(false);
        return;
    }
    if (!m_system)
        return;
    if (!m_notice) {
        auto* notice = new DlgExceptionNotify(
            m_system, [this](const std::string& id, int32_t code) { OnNoticeEvent(id, code); }, &m_notice);
        m_notice = notice;
        Place(m_system->Width(), m_system->Height());
    }
    m_notice->SetVisible(true);
    m_notice->BringToFront();
    // At most one flash a second.
    if (m_nextFlash < 0.0 || now >= m_nextFlash) {
        // With changes at 10.0, 10.4 and 11.0 s, the first flashes until 11.0, the second only
        // shows the icon and the third flashes until 12.0.
        GetNotice()->FlashUntil(now + 1.0);
        m_nextFlash = now + 1.0;
    }
}

void EditorScriptExceptions::Place(float width, float height)
{
    if (DlgExceptionNotify* notice = GetNotice())
        notice->Place(width - kRightInset, height - kBottomInset, width - kRightInset + DlgExceptionNotify::kSide,
                      height - kBottomInset + DlgExceptionNotify::kSide);
}

void EditorScriptExceptions::OnNoticeEvent(const std::string& id, int32_t code)
{
    if (id != DlgExceptionNotify::kButtonId || code != 1)
        return;
    if (m_notice)
        m_notice->SetVisible(false);
    OpenDialog();
}

bool EditorScriptExceptions::OpenDialog()
{
    // An empty log has nothing to list.
    if (!m_system || m_window || GetExceptionRecords().empty())
        return false;
    m_window = new DlgExceptionWindow(m_system, *this, [this] { m_window = nullptr; });
    return true;
}

std::vector<ScriptExceptionRecord> EditorScriptExceptions::GetExceptionRecords()
{
    // Stays empty when the session has no world, which OpenDialog takes as nothing to list.
    std::vector<ScriptExceptionRecord> records;
    m_session.Run([&] {
        if (W2WorldState* world = m_session.GetWorld())
            records = ReadWorldScriptExceptions(*world);
    });
    return records;
}

void EditorScriptExceptions::SetExceptionDialogOpen(bool open)
{
    m_session.Run([&] {
        if (W2WorldState* world = m_session.GetWorld())
            SetWorldExceptionDialogOpen(*world, open);
    });
}
