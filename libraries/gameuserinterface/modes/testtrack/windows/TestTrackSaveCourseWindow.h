#pragma once

#include "hud/TestTrackCourseSaver.h"
#include "save/DlgSaveAssetWindow.h"

#include "kuid/KUID.h"

#include <functional>

// The save-as-asset window of the test course: the tool asset's save window
// over the course asset, whose save hands the course saver's request to
// onSave. The window stays open until the saver closes it (a failed save
// leaves it open). A course the user may not write over (or a custom course,
// which has no asset) offers a new asset only.
class TestTrackSaveCourseWindow : public DlgSaveAssetWindow
{
public:
    using OnSave = std::function<void(const TestTrackCourseSaver::Request&)>;
    TestTrackSaveCourseWindow(UIWindowSystem* system, const KUID& course, int32_t userId, uint8_t assetStatus,
                              OnSave onSave);
    ~TestTrackSaveCourseWindow() override;

    // The request the dialog's answer makes now.
    TestTrackCourseSaver::Request GetRequest() const;
    // The request of a save mode (1 over the asset, 2 a new version, else a new asset).
    static TestTrackCourseSaver::Request MakeRequest(const std::string& name, const std::string& description,
                                                     int32_t mode);

private:
    OnSave m_onSave;
};
