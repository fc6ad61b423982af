/*
 * Turns the answer of a save-asset window into a course saver's request. The base window calls the
 * lambda given to it, which builds the request with MakeRequest and passes it to m_onSave;
 * GetRequest builds the same request from the dialog's present state without sending it.
 */
#include "windows/TestTrackSaveCourseWindow.h"

#include "save/SaveDialogs.h"

TestTrackSaveCourseWindow::TestTrackSaveCourseWindow(UIWindowSystem* system, const KUID& course, int32_t userId,
                                                     uint8_t assetStatus, OnSave onSave)
    : DlgSaveAssetWindow(
          system, course, userId, std::string(), std::string(),
          [this](const std::string& name, const std::string& description, int32_t mode) {
              // The saver closes the dialog when the course was committed.
              if (m_onSave)
                  m_onSave(MakeRequest(name, description, mode));
              // False tells the base window not to close on its own.
              return false;
          },
          nullptr, assetStatus),
      m_onSave(std::move(onSave))
{
}

TestTrackSaveCourseWindow::~TestTrackSaveCourseWindow() = default;

TestTrackCourseSaver::Request TestTrackSaveCourseWindow::MakeRequest(const std::string& name,
                                                                     const std::string& description, int32_t mode)
{
    TestTrackCourseSaver::Request request;
    switch (mode) {
    case 1:
        request.choice = TestTrackCourseSaver::Choice::kOverwrite;
        break;
    case 2:
        request.choice = TestTrackCourseSaver::Choice::kNewVersion;
        break;
    // Anything but 1 or 2 becomes a new asset, so an unexpected mode such as 7 cannot overwrite
    // the course.
    default:
        request.choice = TestTrackCourseSaver::Choice::kNew;
        break;
    }
    request.name = name;
    request.description = description;
    return request;
}

TestTrackCourseSaver::Request TestTrackSaveCourseWindow::GetRequest() const
{
    const DlgSaveAsset& dialog = GetDialog();
    return MakeRequest(dialog.GetName(), dialog.GetDescription(), dialog.GetSaveMode());
}
