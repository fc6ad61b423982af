#include "windows/TestTrackSaveCourseWindow.h"

#include "save/SaveDialogs.h"

#include "controls/IEditBox.h"
#include "controls/IRadio.h"

namespace {

constexpr const char* kChoices[] = {"OVRW", "NEWV", "NEWA"};

} // namespace

// The save dialog's services as a tool's asset needs them: the user and the
// course asset's status; there is no route or session behind it.
class TestTrackSaveCourseWindow::Services final : public SaveDialogServices
{
public:
    Services(TestTrackSaveCourseWindow& window, const KUID& course, int32_t userId, uint8_t status)
        : m_window(window), m_course(course), m_userId(userId), m_status(status)
    {
    }
    bool HasRouteAsset() const override { return false; }
    bool HasSessionAsset() const override { return false; }
    KUID GetSessionKUID() const override { return KUID::Null(); }
    int32_t GetUserId() const override { return m_userId; }
    bool GetAssetStatus(const KUID& kuid, uint8_t status[2]) const override
    {
        if (kuid.IsNull() || kuid != m_course)
            return false;
        status[0] = m_status;
        status[1] = 0;
        return true;
    }
    std::vector<Asset> ListRoutes() override { return {}; }
    std::vector<Asset> ListSessions(const KUID&) override { return {}; }
    RouteInfo* GetRouteInfo() override { return nullptr; }
    SessionData* GetSessionData() override { return nullptr; }
    bool IsRouteModified() const override { return false; }
    void CaptureThumbnail(CaptureCallback callback) override
    {
        if (callback)
            callback(nullptr);
    }
    void CancelPendingExit() override {}
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void SetHidden(bool) override {}
    void TakeFocus() override {}
    void CloseWindow() override { m_window.CloseWindow(); }

private:
    TestTrackSaveCourseWindow& m_window;
    KUID m_course;
    int32_t m_userId;
    uint8_t m_status;
};

TestTrackSaveCourseWindow::TestTrackSaveCourseWindow(UIWindowSystem* system, const KUID& course, int32_t userId,
                                                     uint8_t assetStatus, OnSave onSave)
    : LayoutDialogWindow(system, "DlgSaveAsset"),
      m_services(std::make_unique<Services>(*this, course, userId, assetStatus)), m_onSave(std::move(onSave))
{
    ReadLayout("Interface/planner/DlgSaveAsset.txt");
    m_dialog = std::make_unique<DlgSaveAsset>(*m_services, [this](DlgSaveAsset&) { Save(); }, course);
    // A custom course has no asset to write over or to copy.
    if (course.IsNull()) {
        m_dialog->Controls().SetRadioEnabled("OVRW", false);
        m_dialog->Controls().SetRadioEnabled("NEWV", false);
        m_dialog->Controls().Select("NEWA");
    }
    for (const char* id : kChoices)
        if (IElement* radio = Find(id))
            radio->SetDisabled(!m_dialog->Controls().IsEnabled(id));
    Show(m_dialog->GetLeftOverlay(), kCloseButton);
    if (IElement* name = Find("NAME"))
        name->TakeFocus();
    Sync();
}

TestTrackSaveCourseWindow::~TestTrackSaveCourseWindow() = default;

TestTrackCourseSaver::Request TestTrackSaveCourseWindow::GetRequest() const
{
    TestTrackCourseSaver::Request request;
    switch (m_dialog->GetSaveMode()) {
    case 1:
        request.choice = TestTrackCourseSaver::Choice::kOverwrite;
        break;
    case 2:
        request.choice = TestTrackCourseSaver::Choice::kNewVersion;
        break;
    default:
        request.choice = TestTrackCourseSaver::Choice::kNew;
        break;
    }
    request.name = m_dialog->GetName();
    request.description = m_dialog->GetDescription();
    return request;
}

void TestTrackSaveCourseWindow::Save()
{
    // The saver closes the dialog when the course was committed.
    if (m_onSave)
        m_onSave(GetRequest());
}

void TestTrackSaveCourseWindow::Sync()
{
    if (IsWindowClosed())
        return;
    m_syncing = true;
    for (const char* id : kChoices)
        if (auto* radio = dynamic_cast<IRadio*>(Find(id)))
            radio->SetChecked(m_dialog->Controls().IsChosen(id));
    SetOverlays(m_dialog->GetLeftOverlay(), kCloseButton);
    m_syncing = false;
}

void TestTrackSaveCourseWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (code == IEditBox::kTextChanged && (id == "NAME" || id == "DESC")) {
        if (auto* box = dynamic_cast<IEditBox*>(Find(id.c_str()))) {
            if (id == "NAME")
                m_dialog->SetName(box->GetText());
            else
                m_dialog->SetDescription(box->GetText());
        }
        Sync();
        return;
    }
    if (code != 1)
        return;
    // Save only with a name (the button is greyed without one).
    if (id == "VW_L" && m_dialog->GetName().empty())
        return;
    m_dialog->OnChildEvent(id, code);
    Sync();
}

bool TestTrackSaveCourseWindow::OnAction(const std::string& action)
{
    if (action == "std_ok" && !IsWindowClosed()) {
        if (!m_dialog->GetName().empty())
            m_dialog->OnChildEvent("VW_L", 1);
        return true;
    }
    return false;
}
