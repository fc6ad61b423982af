#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "screenshots/ScreenshotReview.h"

#include "listdraw/ListDrawing.h"
#include "files/HolvarAssetAccessor.h"
#include "memory/CXAutoReference.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IScreenshotList;
class TextureGroup;

// The screenshot review window over "Interface/DlgScreenshotReview.txt":
// "LIST" (a tile per listed screenshot, in the review's order, with its
// upload result), "NOSC" (shown when there is none, naming the capture key),
// "CAPT" and "TAGS" (the selection's caption and tags, cut to 140 and 1000
// characters), "NOCP" and "NOTG" (shown over an empty unfocused box),
// "DELT" (asks first, unless silenced) and "UPLD" (upload, retry or log in),
// closed by the frame. Upload results reach the review from the upload
// thread and are taken out each frame; a pending login is asked again every
// half second, and the upload progress every half second. Closing merges
// the edits into the settings section once.
//
// Threads: the world-state thread (the review's listener part excepted).
class DlgScreenshotReviewWindow : public LayoutDialogWindow
{
public:
    using Clock = std::function<double()>;
    // Opens the account login dialog; it calls done once it has ended.
    using OpenLogin = std::function<void(std::function<void()> done)>;

    // captureKey: the name of the key bound to the capture (empty: none).
    DlgScreenshotReviewWindow(UIWindowSystem* system, ScreenshotReviewServices& services,
                              const std::string& captureKey, OpenLogin openLogin, Clock clock);
    ~DlgScreenshotReviewWindow() override;

    ScreenshotReview& GetReview() { return *m_review; }
    void UpdateFrame() override;
    // The elements, then over "INTR" the selection's result band (a press
    // on it dismisses the result) or, while queued or uploading, a dark
    // cover with its text (and, uploading, the spinner above its centre).
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    // "INTR" in screen coordinates; false without it.
    bool GetPreviewRect(float& left, float& top, float& right, float& bottom) const;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    void OnOutsideClose() override;

private:
    void FillTiles();
    void ReadEdits();
    void Apply();
    void Finish();
    void OnDeleteAnswered(bool accepted);
    double Now() const { return m_clock ? m_clock() : 0.0; }

    UIWindowSystem* m_system;
    OpenLogin m_openLogin;
    Clock m_clock;
    std::unique_ptr<ScreenshotReview> m_review;
    ScreenshotReviewServices& m_services;
    IScreenshotList* m_list = nullptr;
    // The tiles' pictures (the list's entries point at them) and the folder they are read from.
    std::vector<std::unique_ptr<TextureGroup>> m_tilePictures;
    CXAutoReference<HolvarAssetAccessor> m_tileFolder;
    std::string m_tileFolderPath;
    double m_loginPoll = -1.0;
    double m_nextProgressPoll = 0.0;
    bool m_finished = false;
    bool m_applying = false;
    // Expires with the window, so a prompt answered later finds it gone.
    std::shared_ptr<DlgScreenshotReviewWindow*> m_alive;
    // Turns once a second over the preview while uploading.
    ListDrawing::AssetTextures m_spinner{KUID(30501, 543332, 0)};
};
