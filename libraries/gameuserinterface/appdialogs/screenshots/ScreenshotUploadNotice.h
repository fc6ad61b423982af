#pragma once

#include "upload/ScreenshotUploadThread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class DlgNotification;
class UIWindowSystem;

// The route editor's word that its screenshots went up: it hears every
// upload result, and once results came and no upload is busy any more it
// slides the notice "$dlg_screenshot_notification_all" out from under the
// menu bar (400 by 22, centred, 22 down, held 5 s); a click on the notice
// opens the screenshot review. One notice at a time: results arriving while
// one shows wait for it to go.
//
// While it listens the upload thread no longer writes the results into the
// "screenshots" section itself (it does so only when nobody listens), so
// each result taken here is written into the file's entry there (a file
// without an entry gets none), as the thread would have.
//
// Threads: OnUploadResult on the upload thread (with the upload lock held:
// it only records, under m_mutex); everything else on the thread of the
// window system the notice opens in. Lock order: the upload lock, then
// m_mutex; m_mutex is never held while calling out.
class ScreenshotUploadNotice final : public ScreenshotUploadThread::Listener
{
public:
    static constexpr float kWidth = 400.0f, kHeight = 22.0f, kHoldSeconds = 5.0f;

    struct Services
    {
        // Opens (or brings to the front) the screenshot review.
        std::function<void()> openReview;
        // Seconds on the global clock; default the kernel clock's.
        std::function<double()> clock;
        // Default ScreenshotUploadThread::IsBusy.
        std::function<bool()> busy;
        // Writes results into the "screenshots" section; default the user
        // settings'.
        std::function<void(const std::map<std::string, int32_t>&)> record;
    };

    ScreenshotUploadNotice(UIWindowSystem* system, Services services);
    ~ScreenshotUploadNotice() override;
    ScreenshotUploadNotice(const ScreenshotUploadNotice&) = delete;
    ScreenshotUploadNotice& operator=(const ScreenshotUploadNotice&) = delete;

    void OnUploadResult(const std::string& fileName, int32_t result) override;

    // Once a frame: takes the results heard, records them, and shows the
    // notice when one is due.
    void Update();
    // The notice on screen, null when none.
    DlgNotification* GetNotice() const { return m_notice; }

    // Sets each file's "upload-result" in its entry of the section.
    static void RecordInSettings(const std::map<std::string, int32_t>& results);

private:
    void Show();

    UIWindowSystem* m_system;
    Services m_services;
    std::mutex m_mutex;
    std::map<std::string, int32_t> m_heard; // guarded by m_mutex
    bool m_due = false;
    DlgNotification* m_notice = nullptr;
    // Expires with this, so a notice outliving it calls nothing.
    std::shared_ptr<ScreenshotUploadNotice*> m_alive;
};
