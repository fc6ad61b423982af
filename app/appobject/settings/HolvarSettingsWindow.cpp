/*
 * Builds the game settings window, fills its five tabbed pages from the stored settings and writes
 * the choices back. ShowSettingsWindow reuses the open window or makes one, and Open builds the
 * pages in turn. The user data folder and the account are stored from HandleMessage as soon as
 * they are edited, while the other settings wait for Apply, which Close calls. Changes that need a
 * restart set m_needsRestart, and Close turns that into a warning given once per run. Dialogs, the
 * shell, credentials and render options are reached through SettingsWindowHost, which can be
 * replaced with Install.
 */
#include "settings/HolvarSettingsWindow.h"

#include <algorithm>
#include <cstdio>

#include "account/AccountSecretStore.h"
#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "controls/UITabControl.h"
#include "dialogs/CXOpenFileDialog.h"
#include "folders/KOBDatabaseFolders.h"
#include "fonts/CXFontSpec.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "labels/UICageStaticText.h"
#include "labels/UIDivider.h"
#include "labels/UIIconControl.h"
#include "launch/LaunchWindow.h"
#include "log/ZelLogChannel.h"
#include "options/RenderOptionsState.h"
#include "paths/CXPath.h"
#include "paths/ZelDataPaths.h"
#include "settings/DisplayList.h"
#include "settings/OnlineAccountSettings.h"
#include "sheets/UIWindowSheet.h"
#include "shell/CXMenu.h"
#include "shell/CageText.h"
#include "system/CXShell.h"
#include "tasks/CXMessage.h"
#include "text/CXTextBuilder.h"

namespace {

// Borrowed pointer; while it is null, SettingsWindowHost::Get falls back to its own static
// default.
SettingsWindowHost* g_settingsHost = nullptr;
// The window that ShowSettingsWindow brings forward instead of making a second one. Open sets it;
// Close and the destructor clear it.
HolvarSettingsWindow* g_settingsWindow = nullptr;
// Lives outside the window so that closing a second settings window in the same run does not
// repeat the warning.
bool g_settingsRestartWarned = false;

constexpr const char* kInternetSection = "internet";

CXString SettingText(const char* key) { return CXString(InterfaceTextDB::GetString(key, true).TextOrEmpty()); }

// A child made, configured before its window exists, opened and added.
template <class T, class Configure>
T* MakeChild(UIElement* parent, int32_t left, int32_t top, int32_t right, int32_t bottom, Configure configure)
{
    // The order matters: configure runs before Open, so options such as a password style or a
    // divider style are already set when the element opens. Whatever a caller sets on the returned
    // pointer reaches an element that is already open and has a parent.
    auto* element = new T();
    element->SetAnchors(left, top, right, bottom, 0, 0);
    configure(*element);
    element->Open();
    parent->AddChild(element);
    return element;
}

template <class T>
T* MakeChild(UIElement* parent, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return MakeChild<T>(parent, left, top, right, bottom, [](T&) {});
}

UICageStaticText* MakeLabel(UIElement* parent, int32_t l, int32_t t, int32_t r, int32_t b, const char* key)
{
    auto* label = MakeChild<UICageStaticText>(parent, l, t, r, b);
    label->SetText(SettingText(key));
    return label;
}

UICheckbox* MakeBox(UIElement* parent, int32_t l, int32_t t, int32_t r, int32_t b, const char* key, bool ticked)
{
    auto* box = MakeChild<UICheckbox>(parent, l, t, r, b, [&](UICheckbox& c) { c.SetText(SettingText(key)); });
    box->SetChecked(ticked);
    return box;
}

UIPushButton* MakeButton(UIElement* parent, int32_t l, int32_t t, int32_t r, int32_t b, const CXString& text)
{
    return MakeChild<UIPushButton>(parent, l, t, r, b, [&](UIPushButton& button) { button.SetText(text); });
}

// A key starting with '$' is looked up in the interface texts and any other is shown as it stands,
// such as "2048". An index outside the list becomes -1, which Apply reads as no choice and so
// leaves the stored setting alone.
UIPopupMenuButton* MakePopup(UIElement* parent, int32_t l, int32_t t, int32_t r, int32_t b,
                         std::initializer_list<const char*> keys, int32_t selected)
{
    auto* popup = MakeChild<UIPopupMenuButton>(parent, l, t, r, b);
    for (const char* key : keys)
        popup->GetMenu().AddItem(key[0] == '$' ? SettingText(key) : CXString(key), CXString());
    popup->SetSelection(selected >= 0 && selected < static_cast<int32_t>(keys.size()) ? selected : -1);
    return popup;
}

// A missing box counts as unticked.
bool IsTicked(UICheckbox* box) { return box && box->IsChecked(); }

// Gives an empty string for a missing box or null text, so the result can be compared directly
// with the stored account strings.
std::string BoxText(UIEditTextControl* box)
{
    const CXString text = box ? box->GetText() : CXString();
    return text.Text() ? text.Text() : "";
}

// NormalizePath changes its argument, so the comparison works on copies and the callers' paths
// keep their spelling.
bool IsSameFolder(const CXString& a, const CXString& b)
{
    CXString x = a, y = b;
    CXPath::NormalizePath(x);
    CXPath::NormalizePath(y);
    return x.EqualsText(y.Text() ? y.Text() : "");
}

} // namespace

// --- SettingsWindowHost

SettingsWindowHost& SettingsWindowHost::Get()
{
    static SettingsWindowHost defaults;
    return g_settingsHost ? *g_settingsHost : defaults;
}

void SettingsWindowHost::Install(SettingsWindowHost* host) { g_settingsHost = host; }

// The incoming folder is where the dialog starts. It is overwritten only when the dialog returns
// 1, so callers must check for exactly 1 before treating it as a new choice.
int32_t SettingsWindowHost::PickFolder(UIWindow* owner, CXString& folder)
{
    char16_t buffer[CXOpenFileDialog::kBufferCharacters] = {};
    const std::u16string initial = CageWide(folder);
    const int chosen = CXPickFolder(owner ? owner->GetHWND() : nullptr, buffer, initial.c_str());
    if (chosen == 1)
        folder = CXString::FromWideText(buffer);
    return chosen;
}

void SettingsWindowHost::OpenURL(const CXString& url)
{
    if (CXShellOpen(url) != CXResultOK)
        Zel::LogWarning("HolvarSettings::HandleMessage> '%s' could not be opened", url.Text());
}

CXString SettingsWindowHost::GetUserDataRedirect() { return Zel::FindUserDataFolder(); }

bool SettingsWindowHost::SetUserDataRedirect(const CXString& folder)
{
    if (Zel::RegisterUserDataRedirect(folder))
        return true;
    Zel::LogWarning("HolvarSettings::HandleMessage> '%s' cannot become the user data folder", folder.Text());
    return false;
}

void SettingsWindowHost::CheckPatch() { LaunchHost::Get().CheckPatch(); }

// The store holds a user name along with the password. The password is handed out only when that
// name equals the requested one, so a password saved for another account never shows up beside
// this user.
std::string SettingsWindowHost::LoadPassword(const std::string& user)
{
    std::string storedUser, password;
    if (!AccountSecretStore::Load(Zel::GetUserDataPath().Text() ? Zel::GetUserDataPath().Text() : "", storedUser,
                                  password) ||
        storedUser != user)
        return std::string();
    return password;
}

bool SettingsWindowHost::StoreCredentials(const std::string& user, const std::string& password)
{
    const CXString& folder = Zel::GetUserDataPath();
    return OnlineAccountSettings::StoreCredentials(folder.Text() ? folder.Text() : "", user, password, nullptr);
}

// Copies the engine's record field by field into the settings structure. SetRenderOptions is the
// exact reverse, so a field added to one must be added to the other or it will be lost in the
// round trip that Apply makes.
void SettingsWindowHost::GetRenderOptions(AppSettings::ShadowOptions& options)
{
    RenderOptions record;
    E2::GetRenderOptions(record);
    // The first group of three flags spreads over shadowsOn, flag1 and flag2, and the group of two
    // over flag3 and flag4.
    options.shadowsOn = record.flags1to3[0];
    options.flag1 = record.flags1to3[1];
    options.flag2 = record.flags1to3[2];
    options.splitCount = record.option1;
    options.splitWeight = record.option2;
    options.flag3 = record.flags4to5[0];
    options.flag4 = record.flags4to5[1];
    options.option = record.option3;
    options.shadowMapSize = record.option4;
    options.shadowDistance = record.option5;
    std::copy(record.flags6to8, record.flags6to8 + 3, options.trailing);
}

void SettingsWindowHost::SetRenderOptions(const AppSettings::ShadowOptions& options)
{
    RenderOptions record;
    record.flags1to3[0] = options.shadowsOn;
    record.flags1to3[1] = options.flag1;
    record.flags1to3[2] = options.flag2;
    record.option1 = options.splitCount;
    record.option2 = options.splitWeight;
    record.flags4to5[0] = options.flag3;
    record.flags4to5[1] = options.flag4;
    record.option3 = options.option;
    record.option4 = options.shadowMapSize;
    record.option5 = options.shadowDistance;
    std::copy(options.trailing, options.trailing + 3, record.flags6to8);
    E2::SetRenderOptions(record);
}

CXString SettingsWindowHost::ResourcePath(const char* relative)
{
    CXString path = KOBGetResourcesFolder();
    CXPath::AppendPathComponent(path, relative);
    return path;
}

// --- HolvarSettingsWindow

HolvarSettingsWindow::~HolvarSettingsWindow()
{
    if (g_settingsWindow == this)
        g_settingsWindow = nullptr;
}

HolvarSettingsWindow* HolvarSettingsWindow::Current() { return g_settingsWindow; }

void HolvarSettingsWindow::ResetForTests()
{
    g_settingsRestartWarned = false;
    g_settingsWindow = nullptr;
}

// A null or unknown tab name leaves the page as it is. The developer page has no name here, so it
// can't be opened directly. Only a newly made window is centred over the parent; an existing one
// keeps its position.
HolvarSettingsWindow* HolvarSettingsWindow::ShowSettingsWindow(UIWindow* parent, const char* tabName)
{
    HolvarSettingsWindow* window = g_settingsWindow;
    if (window) {
        window->BringToFront();
    } else {
        window = new HolvarSettingsWindow();
        window->Open();
        if (parent)
            window->CenterOver(parent);
        window->SetVisible(true);
    }
    const std::string name = tabName ? tabName : "";
    int32_t page = -1;
    if (name == "general")
        page = kGeneral;
    else if (name == "install")
        page = kInstallation;
    else if (name == "performance")
        page = kPerformance;
    else if (name == "internet")
        page = kInternet;
    if (page >= 0)
        window->m_tabs->SelectPage(page);
    return window;
}

void HolvarSettingsWindow::Open()
{
    m_needsRestart = false;
    SetHasMenuBar(false);
    SetResizable(false);
    // The base window is opened before the children are added to it.
    UIWindow::Open();
    SetText(SettingText("$gamesettings_title"));
    SetAnchors(150, 150, 550, 650, 0, 0);

    m_header = MakeChild<UIIconControl>(this, 0, 0, 401, 86);
    m_header->LoadFile(SettingsWindowHost::Get().ResourcePath("images/settings_header.bmp"));

    m_tabs = MakeChild<UITabControl>(this, 0, 86, 400, 500);
    static const char* const kPages[] = {"$gamesettings_tab_general", "$gamesettings_tab_installation",
                                         "$gamesettings_tab_performance", "$gamesettings_tab_internet",
                                         "$gamesettings_tab_developer"};
    // Pages are added in the order of kPages but picked by the constants kGeneral to kDeveloper,
    // so the two orders must agree or controls land on the wrong tab.
    UIElement* pages[5] = {};
    for (int i = 0; i < 5; ++i)
        pages[i] = m_tabs->AddPage(SettingText(kPages[i]));
    BuildGeneralPage(pages[kGeneral]);
    BuildInstallationPage(pages[kInstallation]);
    BuildPerformancePage(pages[kPerformance]);
    BuildInternetPage(pages[kInternet]);
    BuildDeveloperPage(pages[kDeveloper]);
    // Set last, so Current never returns a window whose pages are still being built.
    g_settingsWindow = this;
}

void HolvarSettingsWindow::BuildGeneralPage(UIElement* page)
{
    m_display = MakeChild<UIPopupMenuButton>(page, 13, 13, 367, 33, [](UIPopupMenuButton& p) {
        p.SetText(SettingText("$gamesettings_display"));
    });
    const int32_t chosenDisplay = AppSettings::GetFullScreenDisplay();
    // Menu items are added in DisplayList order, which lets a menu position serve directly as a
    // display index here, in HandleMessage and in Apply.
    for (int32_t i = 0; i < DisplayList::GetDisplayCount(); ++i) {
        DisplayList::Display display;
        DisplayList::GetDisplay(i, display);
        m_display->GetMenu().AddItem(display.description, CXString());
    }
    // Selecting the display also loads its modes, so this must come before FillModeList. When the
    // stored display is no longer there, the popup shows nothing, the modes stay those of the
    // display selected before, and Apply leaves the stored display number alone.
    if (DisplayList::SelectDisplay(chosenDisplay))
        m_display->SetSelection(chosenDisplay);
    else
        m_display->SetSelection(-1);

    m_fullScreen = MakeBox(page, 13, 46, 120, 64, "$gamesettings_fullscreen", AppSettings::GetStartFullScreen());
    m_mode = MakeChild<UIPopupMenuButton>(page, 120, 43, 367, 63);
    FillModeList();
    m_mode->SetEnabled(IsTicked(m_fullScreen));

    m_languageLabel = MakeLabel(page, 13, 75, 120, 93, "$lnch_lang");
    m_language = MakeChild<UIPopupMenuButton>(page, 120, 73, 367, 93);
    const Zel::PString stored = AppSettings::GetLanguage();
    const std::string storedCode = stored.Text() ? stored.Text() : "";
    // Stays 0 when the stored code matches no row, so the first language is then shown.
    int32_t selected = 0;
    m_languageCodes.clear();
    const InterfaceTextDB::Language* table = SettingsWindowHost::Get().GetLanguageTable();
    // The table ends at a null table name or at a row named "END", whichever comes first.
    for (const InterfaceTextDB::Language* row = table; row && row->tableName && std::string(row->tableName) != "END";
         ++row) {
        // The size before the push is the position this row is about to get. Menu items and
        // m_languageCodes grow together, so Apply can turn the popup's selection back into a
        // country code.
        if (storedCode == row->countryCode)
            selected = static_cast<int32_t>(m_languageCodes.size());
        m_language->GetMenu().AddItem(SettingText(row->labelKey), CXString(row->countryCode));
        m_languageCodes.emplace_back(row->countryCode);
    }
    m_language->SetSelection(m_languageCodes.empty() ? -1 : selected);
    int32_t y = 103;
    // With one language or none there is nothing to choose, so the row is hidden and the
    // thumbnails box moves up from 103 to 73 to close the gap.
    if (m_languageCodes.size() <= 1) {
        m_languageLabel->SetVisible(false);
        m_language->SetVisible(false);
        y = 73;
    }
    m_thumbnails = MakeBox(page, 13, y, 367, y + 18, "$gamesettings_manage_content_as_thumbnails",
                       AppSettings::GetManageContentAsThumbnails());
}

void HolvarSettingsWindow::BuildInstallationPage(UIElement* page)
{
    MakeLabel(page, 13, 13, 367, 29, "$gamesettings_user_data_path");
    m_dataPath = MakeChild<UIEditTextControl>(page, 13, 37, 315, 54);
    ShowUserDataFolder();
    m_browse = MakeButton(page, 327, 36, 367, 56, CXString("\xE2\x80\xA6"));
    auto* help = MakeLabel(page, 13, 67, 367, 157, "$gamesettings_user_data_path_help");
    help->SetWrapping(true);
    MakeChild<UIDivider>(page, 0, 170, GetWidth(), 178, [](UIDivider& d) { d.SetStyle(4); });
    m_updates = MakeButton(page, 13, 183, 263, 203, SettingText("$gamesettings_check_for_updates"));
}

void HolvarSettingsWindow::BuildPerformancePage(UIElement* page)
{
    MakeLabel(page, 13, 15, 183, 33, "$gamesettings_shadow_qual");
    m_shadowQuality = MakePopup(page, 183, 13, 367, 33,
                            {"$gamesettings_shadow_qual_off", "$gamesettings_shadow_qual_low",
                             "$gamesettings_shadow_qual_high", "$gamesettings_shadow_qual_ultra"},
                            KOBGetSettingInt("render", "shadow_quality", -1));
    // A stored size above 2048 selects "4096" and the rest select "2048". The comparison is
    // unsigned, so a negative value would count as large.
    MakeLabel(page, 13, 45, 183, 63, "$gamesettings_shadow_res");
    m_shadowSize = MakePopup(page, 183, 43, 367, 63, {"2048", "4096"},
                         static_cast<uint32_t>(AppSettings::GetShadowSize()) > 2048u ? 1 : 0);
    MakeLabel(page, 13, 75, 183, 93, "$gamesettings_water_qual");
    m_water = MakePopup(page, 183, 73, 367, 93,
                    {"$gamesettings_water_qual_low", "$gamesettings_water_qual_high", "$gamesettings_water_qual_ultra"},
                    AppSettings::GetWaterQuality(false));
    MakeLabel(page, 13, 105, 183, 123, "$gamesettings_antialiasing");
    // The setting holds 2, 4 or 8 while the popup counts 0, 1, 2. A different value, such as 0,
    // gives -1 and shows no item; Apply does the reverse.
    const int32_t detail = AppSettings::GetAntialiasingDetail(false);
    m_antialiasing = MakePopup(page, 183, 103, 367, 123,
                           {"$gamesettings_antialiasing_2", "$gamesettings_antialiasing_4", "$gamesettings_antialiasing_8"},
                           detail == 2 ? 0 : detail == 4 ? 1 : detail == 8 ? 2 : -1);
    m_multithread = MakeBox(page, 13, 133, 367, 151, "$gamesettings_multithread", AppSettings::GetMultithreadedMode());
    m_streaming = MakeBox(page, 13, 157, 367, 175, "$gamesettings_texturestreaming", AppSettings::GetTextureStreaming());
    m_physics = MakeBox(page, 13, 181, 367, 199, "$gamesettings_physxsimulation", AppSettings::GetPhysxSimulation(false));
    m_behindCamera = MakeBox(page, 13, 205, 367, 223, "$gamesettings_processobjectsbehindcamera",
                         AppSettings::GetProcessObjectsBehindCamera(false));
    m_performanceHelp = MakeButton(page, 207, 229, 367, 249, SettingText("$gamesettings_performance_help"));
}

void HolvarSettingsWindow::BuildInternetPage(UIElement* page)
{
    auto* group = MakeChild<UIDivider>(page, 13, 13, m_tabs->GetWidth() - 26, 309, [](UIDivider& d) {
        d.SetStyle(3);
        d.SetText(SettingText("$gamesettings_zorvia_account"));
        d.SetFont(CXFontSpec(12, 0, CXString("Times New Roman")));
    });
    m_createAccount = MakeButton(group, 211, 26, 341, 46, SettingText("$gamesettings_create_account"));
    MakeLabel(group, 13, 60, 120, 77, "$lnch_net_user");
    m_userName = MakeChild<UIEditTextControl>(group, 120, 58, 341, 75);
    MakeLabel(group, 13, 90, 120, 107, "$lnch_net_pass");
    // The password style is set in the configure step, before the box opens and before the stored
    // password is put into it.
    m_password = MakeChild<UIEditTextControl>(group, 120, 88, 341, 105, [](UIEditTextControl& e) { e.SetPassword(true); });
    const Zel::PString user = KOBGetSettingString(kInternetSection, "username");
    // Both values are remembered as last stored, so StoreAccount can tell an edit from a box that
    // was merely visited.
    m_storedUser = user.Text() ? user.Text() : "";
    m_storedPassword = SettingsWindowHost::Get().LoadPassword(m_storedUser);
    m_userName->SetText(CXString(m_storedUser.c_str()));
    m_password->SetText(CXString(m_storedPassword.c_str()));
}

void HolvarSettingsWindow::BuildDeveloperPage(UIElement* page)
{
    MakeLabel(page, 13, 15, 367, 32, "$cm_dlg_setinternet_userkuid");
    m_userId = MakeChild<UIEditTextControl>(page, 180, 13, 367, 30);
    m_userId->SetText(CXString::Format("%d", KUIDGenerator::GetUserId()));
    // Shown for information only; Apply does not read it back.
    m_userId->SetEditable(false);
    MakeLabel(page, 13, 44, 367, 61, "$gamesettings_daily_backups");
    const Zel::PString language = AppSettings::GetLanguage();
    const bool french = language.Text() && CXString(language.Text()).EqualsTextNoCase("FR");
    // In French the backup box moves down 17, from 43 to 60, which puts it under its label instead
    // of beside it. The developer tools box takes the same shift to stay below.
    const int32_t shift = french ? 17 : 0;
    m_backups = MakeChild<UIEditTextControl>(page, 180, 43 + shift, 367, 60 + shift);
    m_backups->SetText(CXString::Format("%d", AppSettings::GetMaxBackupFolders()));
    m_developerTools = MakeBox(page, 13, 73 + shift, 367, 89 + shift, "$gamesettings_enable_developer_tools",
                           AppSettings::GetEnableDeveloperTools());
}

// 1920, 1080 and 60 give "1920 x 1080 : 60 Hz", and a stretched mode adds " stretched". With a
// rate of 0 and no stretching the colon is left out too, giving "1920 x 1080".
CXString HolvarSettingsWindow::ModeLabel(int32_t width, int32_t height, int32_t refreshRate, bool stretched)
{
    std::string label = CXString::Format("%d x %d", width, height).Text();
    if (refreshRate != 0 || stretched) {
        label += " :";
        if (refreshRate != 0)
            label += CXString::Format(" %d Hz", refreshRate).Text();
        if (stretched)
            label += " stretched";
    }
    return CXString(label.c_str());
}

// Lists the modes of the display currently selected in DisplayList, so call SelectDisplay first.
// Items keep DisplayList's order because Apply passes the popup's selection straight to GetMode.
void HolvarSettingsWindow::FillModeList()
{
    CXMenu& menu = m_mode->GetMenu();
    menu.RemoveAllItems();
    const DisplayList::Mode wanted{AppSettings::GetFullScreenWidth(), AppSettings::GetFullScreenHeight(),
                                   AppSettings::GetFullScreenRefreshRate(),
                                   AppSettings::GetFullScreenResolutionStretched() ? 1 : 0};
    // The first item is the fallback when the stored mode is not listed. A match needs equal
    // width, height, rate and stretching.
    int32_t chosen = 0;
    for (int32_t i = 0; i < DisplayList::GetModeCount(); ++i) {
        DisplayList::Mode mode;
        DisplayList::GetMode(i, mode);
        const int32_t at = menu.AddItem(ModeLabel(mode.width, mode.height, mode.refreshRate, mode.stretched != 0), CXString());
        if (mode == wanted)
            chosen = at;
    }
    m_mode->SetSelection(chosen);
}

void HolvarSettingsWindow::ShowUserDataFolder()
{
    m_dataPath->SetText(SettingsWindowHost::Get().GetUserDataRedirect());
}

// Shared by the browse button and the path box. An unchanged folder is not recorded again, and a
// refused one needs no restart. The box is refilled in each case, so a rejected entry is replaced
// by the folder in use.
void HolvarSettingsWindow::ChangeUserDataFolder(const CXString& folder)
{
    SettingsWindowHost& host = SettingsWindowHost::Get();
    // Only a folder that was recorded needs the restart; the box shows what is configured.
    if (!IsSameFolder(folder, host.GetUserDataRedirect()) && host.SetUserDataRedirect(folder))
        m_needsRestart = true;
    ShowUserDataFolder();
}

void HolvarSettingsWindow::StoreAccount()
{
    const std::string user = BoxText(m_userName);
    const std::string password = BoxText(m_password);
    // Enter, closing either box and Apply can all lead here, so an unchanged pair returns early
    // instead of writing the store each time.
    if (user == m_storedUser && password == m_storedPassword)
        return;
    if (!SettingsWindowHost::Get().StoreCredentials(user, password)) {
        Zel::LogWarning("HolvarSettings::Apply> the account could not be stored");
        return;
    }
    // Remembered only after a successful store. After a failure the pair still differs, so the
    // next call tries again.
    m_storedUser = user;
    m_storedPassword = password;
}

// Each branch also checks that its control exists, because a message without a subject would
// otherwise equal a control pointer that is still null. Branches ending in handled finish the
// message here; the others pass it on to UIWindow.
void HolvarSettingsWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    CXMessageTarget* from = message.Subject();
    SettingsWindowHost& host = SettingsWindowHost::Get();
    auto handled = [&] { result = CXResultOK; };
    if (message.Is("click") && from == m_display && m_display) {
        // Only the list changes here; the chosen display is stored in Apply. The selection has to
        // change before FillModeList, which reads the modes of the new display.
        DisplayList::SelectDisplay(m_display->GetSelection());
        FillModeList();
        return handled();
    }
    if (message.Is("click") && from == m_fullScreen && m_fullScreen) {
        m_mode->SetEnabled(IsTicked(m_fullScreen));
        return UIWindow::HandleMessage(result, message);
    }
    if (message.Is("click") && from == m_browse && m_browse) {
        // Starts the dialog at the present folder. Unless PickFolder returns 1, nothing is
        // changed.
        CXString folder = host.GetUserDataRedirect();
        if (host.PickFolder(this, folder) == 1)
            ChangeUserDataFolder(folder);
        return handled();
    }
    if (message.Is("UIEditTextControl::text-closed") && from == m_dataPath && m_dataPath) {
        ChangeUserDataFolder(m_dataPath->GetText());
        return handled();
    }
    if (message.Is("click") && from == m_performanceHelp && m_performanceHelp) {
        host.OpenURL(CXString(kHelpURL));
        return UIWindow::HandleMessage(result, message);
    }
    if (message.Is("click") && from == m_createAccount && m_createAccount) {
        host.OpenURL(CXString(kRegisterURL));
        return handled();
    }
    if ((message.Is("UIEditTextControl::text-closed") || message.Is("UIEditTextControl::enter")) &&
        (from == m_userName || from == m_password) && from) {
        StoreAccount();
        return handled();
    }
    if (message.Is("click") && from == m_updates && m_updates) {
        host.CheckPatch();
        return handled();
    }
    UIWindow::HandleMessage(result, message);
}

void HolvarSettingsWindow::Apply()
{
    // Without tabs the pages were never built, and the control pointers used below would not be
    // valid.
    if (!m_tabs)
        return;
    // Compared before the setters below run, since afterwards the stored values would equal the
    // boxes and the need for a restart would go unnoticed.
    if (IsTicked(m_streaming) != AppSettings::GetTextureStreaming() ||
        IsTicked(m_multithread) != AppSettings::GetMultithreadedMode())
        m_needsRestart = true;
    const int32_t display = m_display->GetSelection();
    if (display >= 0)
        AppSettings::SetFullScreenDisplay(display);
    DisplayList::Mode mode;
    // GetMode refuses -1, so a popup without a selection keeps the stored mode. Mind the argument
    // order: SetFullScreenMode takes stretching before the refresh rate, the opposite of the Mode
    // fields.
    if (DisplayList::GetMode(m_mode->GetSelection(), mode))
        AppSettings::SetFullScreenMode(mode.width, mode.height, mode.stretched != 0, mode.refreshRate);
    // Picks up account text that no Enter or text-closed message has stored yet.
    StoreAccount();
    AppSettings::SetMultithreadedMode(IsTicked(m_multithread));
    AppSettings::SetTextureStreaming(IsTicked(m_streaming));
    AppSettings::SetPhysxSimulation(IsTicked(m_physics));
    AppSettings::SetProcessObjectsBehindCamera(IsTicked(m_behindCamera));
    const CXString backups = m_backups->GetText();
    AppSettings::SetMaxBackupFolders(
        AppSettings::ParseMaxBackupFolders(backups.Text(), AppSettings::GetMaxBackupFolders()));
    AppSettings::SetStartFullScreen(IsTicked(m_fullScreen));
    AppSettings::SetManageContentAsThumbnails(IsTicked(m_thumbnails));
    const int32_t language = m_language->GetSelection();
    // The selection is -1 when the language table was empty. A hidden popup with a single language
    // still passes, and that code is stored.
    if (language >= 0 && language < static_cast<int32_t>(m_languageCodes.size()))
        AppSettings::SetLanguage(Zel::PString(m_languageCodes[static_cast<size_t>(language)].c_str()));
    // A popup that shows nothing (a stored value it has no item for) leaves its setting alone.
    const int32_t shadows = m_shadowQuality->GetSelection();
    if (shadows >= 0 && shadows != AppSettings::GetShadowQuality()) {
        m_needsRestart = true;
        AppSettings::SetShadowQuality(shadows);
    }
    const int32_t shadowSize = m_shadowSize->GetSelection();
    // The popup has just two items, so 0 stores 2048 and 1 stores 4096, while -1 stores nothing.
    if (shadowSize == 0 || shadowSize == 1)
        AppSettings::SetShadowSize(shadowSize == 0 ? 2048 : 4096);
    const int32_t water = m_water->GetSelection();
    if (water >= 0)
        AppSettings::SetWaterQuality(water);
    const int32_t antialiasing = m_antialiasing->GetSelection();
    if (antialiasing >= 0 && antialiasing <= 2) {
        // Shifting turns the position into the sample count: 2 << 0 is 2, 2 << 1 is 4 and 2 << 2
        // is 8. Only a level that differs from the stored one is written and asks for a restart.
        const int32_t level = 2 << antialiasing;
        if (AppSettings::GetAntialiasingDetail(false) != level) {
            m_needsRestart = true;
            AppSettings::SetAntialiasingDetail(level);
        }
    }
    AppSettings::SetEnableDeveloperTools(IsTicked(m_developerTools));
    AppSettings::ShadowOptions options;
    // Starts from the options in force, so whatever FillShadowOptions leaves untouched goes back
    // to the renderer unchanged.
    SettingsWindowHost::Get().GetRenderOptions(options);
    AppSettings::FillShadowOptions(options);
    SettingsWindowHost::Get().SetRenderOptions(options);
}

void HolvarSettingsWindow::Close()
{
    // Cleared before anything else, so a ShowSettingsWindow call made while this window closes
    // builds a new one instead of returning this one.
    if (g_settingsWindow == this)
        g_settingsWindow = nullptr;
    // Reads the controls and may set m_needsRestart, so it has to run before the check below and
    // before the window closes.
    Apply();
    if (m_needsRestart && !g_settingsRestartWarned) {
        g_settingsRestartWarned = true;
        TextPromptSheet* sheet = ShowMessageSheet(nullptr, SettingText("$gamesettings_restart_warning"));
        if (sheet)
            sheet->CenterOver(this);
        // The launch window, if there is one, is told as well. Its result is not needed.
        if (LaunchWindow* launch = LaunchWindow::Current()) {
            CXResult ignored = CXResultOK;
            launch->HandleMessage(ignored, CXMessage("requires-restart-for-settings", this));
        }
    }
    UIWindow::Close();
    // Asked after this window has closed. If no other window is shown, the application quits
    // rather than running on without one.
    if (!UIWindow::IsAnyWindowShown())
        UIWindow::QuitApplication();
}
