/*
 * Carries a launch from a button click to a game window. QueueLaunch appends a request to the
 * current window's queue and starts the thread; Run waits through LaunchHost for the database,
 * scripts and renderer, then posts back; HandleMessage takes the oldest request and asks the host
 * for the game window. One pass serves one request, so the handler starts the thread again while
 * requests remain. Open publishes the window as the current one, Close and the destructor withdraw
 * it, and the two process flags outlive it so that a later window opens in the right state.
 */
#include "launch/LaunchWindow.h"

#include <memory>

#include "fonts/CXFontSpec.h"
#include "labels/UICageStaticText.h"
#include "labels/UIIconControl.h"
#include "labels/UITransparentButton.h"
#include "log/ZelLogChannel.h"
#include "settings/HolvarSettingsWindow.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"
#include "time/CXTime.h"

namespace {

LaunchHost* g_host = nullptr;
// Set at the end of Open, cleared by Close or the destructor. It does not own the window, and it
// has no lock: main thread only.
LaunchWindow* g_current = nullptr;
// Set from the main thread, read by any.
std::atomic<bool> g_patchAvailable{false};
std::atomic<bool> g_needsRestart{false};

CXColor Rgba(float r, float g, float b)
{
    CXColor colour;
    colour.SetRGBA(r, g, b, 1.0f);
    return colour;
}

CXFontSpec ButtonFont(int32_t points, bool hover)
{
    CXFontSpec font(points, CXFontSpec::kBold, CXString("Arial"));
    font.SetColour(hover ? Rgba(0.9843137f, 0.7882353f, 0.15294118f) : Rgba(0.56f, 0.86f, 1.0f));
    font.SetAlignment(CXFontSpec::kAlignCentre);
    return font;
}

CXFontSpec SmallFont()
{
    CXFontSpec font(11, 0, CXString("Arial"));
    font.SetColour(Rgba(0.56f, 0.86f, 1.0f));
    font.SetAlignment(CXFontSpec::kAlignLeft);
    return font;
}

CXString Localised(const char* key)
{
    return CXString(LaunchHost::Get().Localise(key).c_str());
}

CXString Resource(const char* relative)
{
    return LaunchHost::Get().ResourcePath(relative);
}

} // namespace

LaunchHost& LaunchHost::Get()
{
    static LaunchHost defaults;
    return g_host ? *g_host : defaults;
}

void LaunchHost::Install(LaunchHost* host) { g_host = host; }

void LaunchHost::CreateGameWindow(int32_t mode, const KUID& asset)
{
    Zel::LogWarning("LaunchWindow::HandleMessage> the game window is not available yet (mode %d, %s)", mode,
                    asset.ToString().TextOrEmpty());
}

void LaunchHost::OpenContentManager()
{
    Zel::LogWarning("LaunchWindow::HandleMessage> the content manager window is not available yet");
}

// Unlike the defaults around it, this one opens a real window instead of just writing a log line.
void LaunchHost::OpenSettings(UIWindow* owner) { HolvarSettingsWindow::ShowSettingsWindow(owner, ""); }

void LaunchHost::OpenPurchaseContent()
{
    Zel::LogWarning("LaunchWindow::HandleMessage> the downloadable-content window is not available yet");
}

void LaunchHost::CheckPatch()
{
    Zel::LogWarning("LaunchWindow::HandleMessage> there is no application object to check for a patch");
}

void LaunchHost::OpenHelpPage(bool rendererHelp)
{
    Zel::LogWarning("LaunchWindow::HandleMessage> the %s page cannot be opened here",
                    rendererHelp ? "renderer help" : "online documentation");
}

LaunchWindow::LaunchWindow() : CXThread("LaunchWindow")
{
    SetResizable(false);
}

LaunchWindow::~LaunchWindow()
{
    // Joined while the members still exist, because Run posts messages to this object.
    CXThread::StopAndWait();
    // A window opened later may have become the current one; its entry must stay.
    if (g_current == this)
        g_current = nullptr;
}

LaunchWindow* LaunchWindow::Current() { return g_current; }

void LaunchWindow::QueueLaunch(int32_t mode, const KUID& asset)
{
    // Open makes the new window current, so a second request in a row finds it here and joins its
    // queue instead of opening another window.
    LaunchWindow* window = g_current;
    if (!window) {
        window = new LaunchWindow();
        window->Open();
        window->SetVisible(true);
    }
    window->m_queue.push_back(Request{mode, asset});
    // A running pass is left alone: the request waits its turn, and the "create-game-window"
    // handler starts the next pass for it. IsRunning can be false while the message of a finished
    // pass is still undelivered, so one pass too many may start; its message then finds an empty
    // queue.
    if (!window->IsRunning()) {
        window->CXThread::StopAndWait(); // a pass that ended: joined before the next
        window->Start();
    }
}

void LaunchWindow::ShowPatchAvailable()
{
    // exchange returns the earlier value, so repeated calls stop here. With no window open the
    // flag is still kept, and Open reads it to decide whether the patch button shows.
    if (g_patchAvailable.exchange(true))
        return;
    if (g_current && g_current->m_patch)
        g_current->m_patch->SetVisible(true);
}

bool LaunchWindow::IsPatchAvailable() { return g_patchAvailable.load(); }

// Touches no widget, so any thread may call it. A window that is already open shows the notice
// when it gets "requires-restart-for-settings".
void LaunchWindow::SetSettingsNeedRestart() { g_needsRestart.store(true); }

LaunchWindow* LaunchWindow::OpenOrRaise()
{
    if (g_current) {
        g_current->BringToFront();
        return g_current;
    }
    auto* window = new LaunchWindow();
    window->Open();
    window->SetVisible(true);
    return window;
}

void LaunchWindow::ResetForTests()
{
    // The current window and the installed host stay as they are; a test has to close or replace
    // those itself.
    g_patchAvailable.store(false);
    g_needsRestart.store(false);
}

UITransparentButton* LaunchWindow::Button(int32_t index) const
{
    // Indices 0 to 5 follow this order. Entries are null until Open has made the buttons.
    UITransparentButton* const buttons[] = {m_start, m_content, m_settings, m_purchase, m_patch, m_help};
    return index >= 0 && index < 6 ? buttons[index] : nullptr;
}

void LaunchWindow::Open()
{
    SetHasMenuBar(true);
    UIWindow::Open();
    // Edges are left, top, right, bottom: 740 - 100 gives the 640 width and 407 - 100 the 307
    // height that the background fills.
    SetAnchors(100, 100, 740, 407, 0, 0);
    SetText(Localised("$launchwindow_title"));

    m_background = new UIIconControl();
    m_background->Open();
    AddChild(m_background);
    m_background->SetAnchors(0, 0, 640, 307, 0, 0);
    m_background->LoadFile(Resource("images/background.bmp"));

    auto button = [&](const char* key, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        auto* made = new UITransparentButton();
        made->Open();
        AddChild(made);
        made->SetAnchors(left, top, right, bottom, 0, 0);
        made->SetFonts(ButtonFont(13, false), ButtonFont(13, true));
        made->SetImages(Resource("images/launch-button.bmp"), Resource("images/launch-button-over.bmp"));
        made->SetText(Localised(key));
        return made;
    };
    // The five main buttons are 194 by 22 and start 32 apart (120, 152, 184, 216, 248), which
    // leaves a gap of 10. A new row has to keep that step.
    m_start = button("$launchwindow_start_game", 50, 120, 244, 142);
    m_content = button("$launchwindow_manage_content", 50, 152, 244, 174);
    m_settings = button("$launchwindow_settings", 50, 184, 244, 206);
    m_purchase = button("$launchwindow_purchase_content", 50, 216, 244, 238);
    m_patch = button("$launchwindow_patch_available", 50, 248, 244, 270);
    // The resting colour equals the hover colour, so the patch button stands out from its
    // neighbours even when the pointer is elsewhere.
    CXFontSpec patchFont = ButtonFont(13, false);
    patchFont.SetColour(Rgba(0.9843137f, 0.7882353f, 0.15294118f));
    m_patch->SetFonts(patchFont, ButtonFont(13, true));
    m_patch->SetVisible(g_patchAvailable.load());
    m_help = button("$launchwindow_help", 616, 4, 636, 24);
    m_help->SetFonts(ButtonFont(12, false), ButtonFont(12, true));
    m_help->SetImages(Resource("images/launch-help-button.bmp"), Resource("images/launch-help-button-over.bmp"));

    // Read once, so the frame and its text cannot disagree if another thread sets the flag in
    // between.
    const bool restart = g_needsRestart.load();
    m_noticeFrame = new UITransparentButton();
    m_noticeFrame->Open();
    AddChild(m_noticeFrame);
    m_noticeFrame->SetAnchors(382, 174, 632, 299, 0, 0);
    // The same picture serves both states, so the frame does not change under the pointer.
    // HandleMessage does not list it among its buttons, and a click on it goes on to UIWindow.
    m_noticeFrame->SetImages(Resource("images/notification-frame.bmp"), Resource("images/notification-frame.bmp"));
    m_noticeFrame->SetVisible(restart);
    m_noticeText = new UICageStaticText();
    m_noticeText->Open();
    AddChild(m_noticeText);
    m_noticeText->SetAnchors(408, 200, 628, 295, 0, 0);
    m_noticeText->SetFont(SmallFont());
    m_noticeText->SetWrapping(true);
    m_noticeText->SetText(Localised("$lnch_msg_needs_restart"));
    m_noticeText->SetVisible(restart);

    m_buildText = new UICageStaticText();
    m_buildText->Open();
    AddChild(m_buildText);
    m_buildText->SetAnchors(8, 287, 632, 307, 0, 0);
    m_buildText->SetFont(SmallFont());
    std::string build = LaunchHost::Get().Localise("$launchwindow_build");
    const std::string number = std::to_string(kBuildNumber);
    // Replaces each "$(BUILD)", 8 characters long. In "Build $(BUILD)" it is found at 6, becomes
    // "76401", and the search resumes at 11, past the inserted digits. Text without the mark stays
    // as it is.
    for (size_t at = build.find("$(BUILD)"); at != std::string::npos; at = build.find("$(BUILD)", at + number.size()))
        build.replace(at, 8, number);
    m_buildText->SetText(CXString(build.c_str()));

    // Done last, when all widgets exist. It replaces an earlier current window without closing it,
    // which is why Close and the destructor compare before they clear.
    g_current = this;
}

UIWindowLaunchProgress::UIWindowLaunchProgress(UIElement* owner) : UIWindowSheet(owner) {}

UIWindowLaunchProgress::~UIWindowLaunchProgress() = default;

void UIWindowLaunchProgress::Open()
{
    UIWindowSheet::Open();
    SetText(CXString("Kelvo"));
    SetClosable(false);
    SetResizable(false);
    SetAnchors(100, 100, 400, 200, 0, 0);
    m_text = new UICageStaticText();
    m_text->Open();
    // Uses the sheet's own size, so it has to follow SetAnchors: a width of 300 puts the right
    // edge at 287.
    m_text->SetAnchors(13, 13, GetWidth() - 13, GetHeight(), 0, 0);
    m_text->SetText(Localised("$launchwindow_starting_game"));
    CXFontSpec font(0, 0, CXString());
    font.SetColour(Rgba(0.0f, 0.0f, 0.0f));
    font.SetAlignment(CXFontSpec::kAlignCentre);
    m_text->SetFont(font);
    AddChild(m_text);
}

void UIWindowLaunchProgress::Close()
{
    // Forgetting the text makes a second Close skip it.
    if (m_text) {
        m_text->Close();
        m_text = nullptr;
    }
    UIWindowSheet::Close();
}

void LaunchWindow::Close()
{
    // Once this is cleared, the next QueueLaunch opens a new window instead of adding to one that
    // is closing.
    if (g_current == this)
        g_current = nullptr;
    // Run looks at no stop request, so the join lasts until the host's waits have returned.
    CXThread::StopAndWait();
    // The launches it held go with it: what the stopped pass posted finds nothing to do.
    m_queue.clear();
    // The pass may have been joined before its "loading-progress-hide" was handled, so the sheet
    // is taken down here.
    if (UIWindow* progress = m_progressWatch.Get())
        progress->Close();
    m_progressWatch = nullptr;
    UIWindow::Close();
}

void LaunchWindow::Post(const char* name)
{
    CXMessagePostTask::Get().Post(this, std::make_unique<CXMessage>(name, this), {}, CXUnixTimeMillis());
}

void LaunchWindow::Run()
{
    // The pass never reads the queue; which request it serves is settled when "create-game-window"
    // is handled. Three queued requests therefore take three passes.
    Post("loading-progress-show");
    // The reference is held across all the waits, so an installed host has to live until the pass
    // has ended.
    LaunchHost& host = LaunchHost::Get();
    host.WaitForDatabaseLoad();
    host.WaitForScriptSystem();
    // A renderer that failed is reported by the wait; the game window's creation says the rest.
    host.WaitForRenderer();
    Post("loading-progress-hide");
    Post("create-game-window");
}

void LaunchWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    LaunchHost& host = LaunchHost::Get();
    if (message.Is("click")) {
        const CXMessageTarget* from = message.Subject();
        bool handled = true;
        if (from == m_start)
            QueueLaunch(4, KUID::Null());
        else if (from == m_content)
            host.OpenContentManager();
        else if (from == m_settings)
            host.OpenSettings(this);
        else if (from == m_purchase)
            host.OpenPurchaseContent();
        else if (from == m_patch)
            host.CheckPatch();
        else if (from == m_help)
            host.OpenHelpPage(false);
        else
            handled = false;
        // A click from any other sender falls through to UIWindow.
        if (handled) {
            result = CXResultOK;
            return;
        }
    } else if (message.Is("requires-restart-for-settings")) {
        // Changes this window alone; the process flag is left to SetSettingsNeedRestart.
        m_noticeFrame->SetVisible(true);
        m_noticeText->SetVisible(true);
    } else if (message.Is("create-game-window")) {
        // Empty after Close, or when an earlier message already took the request; the message is
        // then just acknowledged.
        if (!m_queue.empty()) {
            const Request request = m_queue.front();
            m_queue.pop_front();
            // The pass that asked is at its end: joined now, so a later request starts its own.
            CXThread::StopAndWait();
            host.CreateGameWindow(request.mode, request.asset);
            // CreateGameWindow may have closed this window, and then no further pass may start.
            if (!m_queue.empty() && g_current == this)
                Start();
        }
        result = CXResultOK;
        return;
    } else if (message.Is("loading-progress-show")) {
        // A sheet that is still up is kept, so two passes in a row do not stack two of them.
        if (!m_progressWatch.Get()) {
            auto* progress = new UIWindowLaunchProgress(this);
            m_progressWatch = progress;
            progress->Open();
            progress->SetVisible(true);
        }
    } else if (message.Is("loading-progress-hide")) {
        if (UIWindow* progress = m_progressWatch.Get()) {
            progress->SetVisible(false);
            progress->Close();
        }
        m_progressWatch = nullptr;
    } else if (message.Is("engine-load-failure-help")) {
        host.OpenHelpPage(true);
        result = CXResultOK;
        return;
    }
    // Also reached by the restart and progress messages, which the base class sees after they are
    // handled here.
    UIWindow::HandleMessage(result, message);
}
