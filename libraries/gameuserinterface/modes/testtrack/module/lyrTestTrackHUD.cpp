#include "module/lyrTestTrackHUD.h"

#include "state/WorldClock.h"
#include "display/IGraphDisplay.h"

namespace {

// The held seek buttons' places in the pause registry.
const char kSeekPausers[2] = {0, 0};
const void* const kRewindPauser = &kSeekPausers[0];
const void* const kForwardPauser = &kSeekPausers[1];

} // namespace

// The dialogs through the caller's windows; the pause registry through the world clock.
class lyrTestTrackHUD::Windows : public TestTrackHUDWindows
{
public:
    Windows(lyrTestTrackHUD& hud, TestTrackHUDWindows& dialogs) : m_hud(hud), m_dialogs(dialogs) {}
    std::string Localise(const char* key) override { return m_dialogs.Localise(key); }
    NewTestServices& GetNewTestServices() override { return m_dialogs.GetNewTestServices(); }
    void OpenSaveAsset(const KUID& course, std::function<void(const TestTrackCourseSaver::Request&)> onSave) override
    {
        m_dialogs.OpenSaveAsset(course, std::move(onSave));
    }
    void OpenSaveResults() override { m_dialogs.OpenSaveResults(); }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        m_dialogs.Confirm(text, std::move(onOK));
    }
    void EditEngine(const KUID& vehicle) override { m_dialogs.EditEngine(vehicle); }
    void PauseRegister(const std::string& element, bool add) override
    {
        if (element == "hud") {
            m_hud.SetPaused(add);
            return;
        }
        const void* pauser = Pauser(element);
        WorldClock& clock = m_hud.m_module.GetWorld().GetClock();
        if (add)
            clock.AddPauser(pauser);
        else
            clock.RemovePauser(pauser);
    }
    bool IsPauseRegistered(const std::string& element) override
    {
        return m_hud.m_module.GetWorld().GetClock().HasPauser(element == "hud" ? &m_hud : Pauser(element));
    }
    void SetGridHidden(bool hidden) override { m_dialogs.SetGridHidden(hidden); }
    void ClearGraphAnchors() override { m_dialogs.ClearGraphAnchors(); }

private:
    static const void* Pauser(const std::string& element)
    {
        return element == "FFWD" ? kForwardPauser : kRewindPauser;
    }
    lyrTestTrackHUD& m_hud;
    TestTrackHUDWindows& m_dialogs;
};

lyrTestTrackHUD::lyrTestTrackHUD(TestTrack& module, TestTrackHUDWindows& dialogs, TestTrackCourseSaver& saver,
                                 GraphSampleBuffer::Attachment& display, float screenHeight)
    : HolvarDriverInterfaceHUD(module, module.GetWorld()), m_module(module),
      m_windows(std::make_unique<Windows>(*this, dialogs)), m_link(module, display), m_display(display),
      m_screenHeight(screenHeight)
{
    // The order bar starts hidden; the logic pauses the test track.
    SetDriverBarsVisible(false);
    m_logic = std::make_unique<TestTrackHUD>(m_link, *m_windows, saver);
}

lyrTestTrackHUD::~lyrTestTrackHUD()
{
    m_panels.reset();
    m_logic.reset();
    WorldClock& clock = m_module.GetWorld().GetClock();
    clock.RemovePauser(kRewindPauser);
    clock.RemovePauser(kForwardPauser);
}

void lyrTestTrackHUD::BuildPanels(IElement& root, float screenWidth)
{
    // The display the HUD's graphs are attached to is the one the panel shows, when it is one.
    m_panels.reset();
    m_panels = std::make_unique<TestTrackHUDPanels>(root, screenWidth, m_screenHeight,
                                                    dynamic_cast<IGraphDisplay*>(&m_display));
    m_panels->SetEventHandler(
        [this](const std::string& id, int32_t code, IElement* source) { m_panels->Route(*m_logic, id, code, source); });
    m_panels->SetVisible(m_panelsVisible);
}

void lyrTestTrackHUD::Refresh(float dt)
{
    HolvarDriverInterfaceHUD::Refresh(dt);
    float orderBarTop = m_screenHeight;
    if (auto* stub = dynamic_cast<DrivingHUDStubPanels*>(&GetPanels()))
        orderBarTop = stub->GetOrderBarRect().y0;
    m_logic->Refresh(dt, m_screenHeight, GetDriverBarsVisible(), orderBarTop);
    if (m_panels)
        m_panels->Update(*m_logic);
}

void lyrTestTrackHUD::SetInterfaceVisible(bool on)
{
    HolvarDriverInterfaceHUD::SetInterfaceVisible(on);
    m_panelsVisible = on;
    if (m_panels)
        m_panels->SetVisible(on);
    // The order bar stays hidden whatever the argument.
    SetDriverBarsVisible(false);
}

bool lyrTestTrackHUD::HandleTestMessage(const std::string& major, const std::string& minor)
{
    if (major == "menu-item-selected" && m_logic->HandleMenuItem(minor))
        return true;
    return HandleMessage(major, minor);
}
