#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "hud/TestTrackCourseSaver.h"

#include "kuid/KUID.h"

#include <functional>
#include <memory>

class DlgSaveAsset;

// The save-as-asset dialog of the test course over "Interface/planner/
// DlgSaveAsset.txt": the name "NAME", the description "DESC" and the choice
// "OVRW" (over the course asset), "NEWV" (a new version of it) or "NEWA" (a
// new asset) as one radio group; save and cancel on the frame. Save hands
// the course saver's request to onSave; the window stays open until the
// saver closes it (a failed save leaves it open). A course the user may not
// write over (or a custom course, which has no asset) offers a new asset
// only.
class TestTrackSaveCourseWindow : public LayoutDialogWindow
{
public:
    using OnSave = std::function<void(const TestTrackCourseSaver::Request&)>;
    TestTrackSaveCourseWindow(UIWindowSystem* system, const KUID& course, int32_t userId, uint8_t assetStatus,
                              OnSave onSave);
    ~TestTrackSaveCourseWindow() override;

    DlgSaveAsset& GetDialog() { return *m_dialog; }
    // The request the dialog's answer makes now.
    TestTrackCourseSaver::Request GetRequest() const;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;

private:
    class Services;
    void Sync();
    void Save();

    std::unique_ptr<Services> m_services;
    std::unique_ptr<DlgSaveAsset> m_dialog;
    OnSave m_onSave;
    bool m_syncing = false;
};
