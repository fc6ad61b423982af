/*
 * Carries upload results from the upload thread to the window system's thread, where they are
 * recorded and announced. OnUploadResult puts them into m_heard; Update swaps that map out, hands
 * it to the record service and marks a notice as due. Show opens the notice once no upload is busy
 * and no other notice is up. The notice's callbacks reach back through a weak pointer, since it
 * may outlive this object.
 */
#include "screenshots/ScreenshotUploadNotice.h"

#include "notification/DlgNotification.h"

#include "clock/AppClock.h"
#include "element/UIWindowSystem.h"
#include "strings/InterfaceTextDB.h"

#include "index/AssetIndex.h"

ScreenshotUploadNotice::ScreenshotUploadNotice(UIWindowSystem* system, Services services)
    : m_system(system), m_services(std::move(services)),
      m_alive(std::make_shared<ScreenshotUploadNotice*>(this))
{
    if (!m_services.clock)
        m_services.clock = [] { return AppClock::Get(); };
    if (!m_services.busy)
        m_services.busy = [] { return ScreenshotUploadThread::IsBusy(); };
    if (!m_services.record)
        m_services.record = &ScreenshotUploadNotice::RecordInSettings;
    // Comes last, since a result may arrive on the upload thread as soon as this is listed.
    ScreenshotUploadThread::AddListener(this);
}

ScreenshotUploadNotice::~ScreenshotUploadNotice()
{
    // Gone from the thread's listeners first: no result arrives past here.
    ScreenshotUploadThread::RemoveListener(this);
    *m_alive = nullptr;
    // What was heard but not yet taken still reaches the section.
    std::map<std::string, int32_t> heard;
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        heard.swap(m_heard);
    }
    if (!heard.empty())
        m_services.record(heard);
    // If closing runs closeCallback, it finds the cleared pointer and leaves this object alone.
    if (m_notice)
        m_notice->Close();
}

void ScreenshotUploadNotice::OnUploadResult(const std::string& fileName, int32_t result)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    // A second result for the same file before the next Update replaces the first.
    m_heard[fileName] = result;
}

void ScreenshotUploadNotice::Update()
{
    std::map<std::string, int32_t> heard;
    {
        // The swap empties m_heard, so no result is taken twice, and the lock is released before
        // record runs.
        std::lock_guard<std::mutex> hold(m_mutex);
        heard.swap(m_heard);
    }
    if (!heard.empty()) {
        m_services.record(heard);
        m_due = true;
    }
    // m_due stays set while uploads run or a notice is up, so a later frame tries again.
    if (m_due && !m_notice && !m_services.busy())
        Show();
}

void ScreenshotUploadNotice::Show()
{
    if (!m_system)
        return;
    m_due = false;
    // Just above the bar's bottom edge, so it slides out from under the bar.
    const UIHelpModeHost* bar = m_system->GetHelpHost();
    // With a bar 30 high and a window 1000 wide, the notice starts at 300, 8 to 700, 30 and ends
    // at 300, 30 to 700, 52.
    const float barBottom = bar ? bar->GetReservedHeight() : 0.0f;
    const float left = (m_system->Width() - kWidth) / 2.0f;
    const NoticeRect start{left, barBottom - kHeight, left + kWidth, barBottom};
    const NoticeRect end{left, barBottom, left + kWidth, barBottom + kHeight};
    const std::string text = InterfaceTextDB::GetString("$dlg_screenshot_notification_all", true).TextOrEmpty();
    // m_notice only refers to the window; closeCallback clears it, which lets the next notice
    // open.
    m_notice = new DlgNotification(m_system, text, start, end, kHoldSeconds, m_services.clock);
    std::weak_ptr<ScreenshotUploadNotice*> alive = m_alive;
    m_notice->GetMotion().clickCallback = [alive] {
        if (const std::shared_ptr<ScreenshotUploadNotice*> self = alive.lock(); self && *self &&
                                                                               (*self)->m_services.openReview)
            (*self)->m_services.openReview();
    };
    m_notice->GetMotion().closeCallback = [alive] {
        if (const std::shared_ptr<ScreenshotUploadNotice*> self = alive.lock(); self && *self)
            (*self)->m_notice = nullptr;
    };
}

void ScreenshotUploadNotice::RecordInSettings(const std::map<std::string, int32_t>& results)
{
    TagContainer section = KOBGetSettingsSection("screenshots");
    if (!section.IsAssigned())
        return;
    bool changed = false;
    for (const auto& [fileName, result] : results) {
        const Zel::PString name(fileName.c_str());
        // Setting a result must not create an entry for a file the section does not know.
        if (section.GetTagKind(name) != BCSKindSoup)
            continue;
        TagContainer entry = section.GetSoup(name);
        entry.SetInt(Zel::PString("upload-result"), result);
        changed = true;
    }
    // One write covers all the results, and none happens when no file had an entry.
    if (changed)
        KOBSetSettingsSection("screenshots", std::move(section));
}
