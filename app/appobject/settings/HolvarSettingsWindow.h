#pragma once

#include <string>
#include <vector>

#include "memory/CXSafePointer.h"
#include "settings/AppSettings.h"
#include "strings/InterfaceTextDB.h"
#include "toplevel/UIWindow.h"

class UICageStaticText;
class UICheckbox;
class UIEditTextControl;
class UIIconControl;
class UIPopupMenuButton;
class UIPushButton;
class UITabControl;

// What the settings window asks of the program: the folder picker, the
// desktop's browser, the user data folder's record, the account store and
// the render server. The defaults call the real ones (the render server's
// options are left alone without one); tests install a recording host.
class SettingsWindowHost
{
public:
    virtual ~SettingsWindowHost() = default;

    // The installed host, or the defaults. Not owned; null puts the defaults back.
    static SettingsWindowHost& Get();
    static void Install(SettingsWindowHost* host);

    // 1 with a folder chosen, 0 cancelled, -1 failed.
    virtual int32_t PickFolder(UIWindow* owner, CXString& folder);
    virtual void OpenURL(const CXString& url);
    // The user data folder this installation is configured to use.
    virtual CXString GetUserDataRedirect();
    // False when the folder cannot be recorded (it does not exist, an
    // override is in force, or the record cannot be written).
    virtual bool SetUserDataRedirect(const CXString& folder);
    // "patch-download-check" handed to the application object.
    virtual void CheckPatch();
    // The password kept for the user in the account's protected file; empty
    // when it belongs to someone else or there is none.
    virtual std::string LoadPassword(const std::string& user);
    // The user name into the settings, the password into the protected file.
    virtual bool StoreCredentials(const std::string& user, const std::string& password);
    // The render server's current options record, and the record handed back.
    virtual void GetRenderOptions(AppSettings::ShadowOptions& options);
    virtual void SetRenderOptions(const AppSettings::ShadowOptions& options);
    virtual const InterfaceTextDB::Language* GetLanguageTable() { return InterfaceTextDB::GetLanguageTable(); }
    // A file of the installation's resources folder.
    virtual CXString ResourcePath(const char* relative);
};

// The desktop dialog of the program-wide preferences: display and full-screen
// mode, language, quality and threading switches, the user data folder, the
// online account and the developer options, on five tabs under a header
// picture. At most one exists. It reads every value when it opens and writes
// them all when it closes (there is no Cancel); a changed value that needs a
// restart is announced once per process.
//
// The account's password never goes into the settings: the box shows the
// one kept in the account's protected file and writes go back there.
// Main thread only.
class HolvarSettingsWindow final : public UIWindow
{
public:
    enum Page
    {
        kGeneral = 0,
        kInstallation,
        kPerformance,
        kInternet,
        kDeveloper
    };

    HolvarSettingsWindow() = default;
    ~HolvarSettingsWindow() override;

    // Brings the open one to the front, or creates, opens and shows one
    // (centred over the parent when there is one); then selects the page
    // named "general", "install", "performance" or "internet" (any other
    // name leaves the page as it is).
    static HolvarSettingsWindow* ShowSettingsWindow(UIWindow* parent, const char* tabName);
    // The open one, or null.
    static HolvarSettingsWindow* Current();

    void Open() override;
    // Applies, warns about a pending restart, closes; ends the program when
    // no other window is shown.
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    // Writes every control's value.
    void Apply();
    // The selected display's modes, the stored one selected.
    void FillModeList();

    // "%d x %d", then " :" with " %d Hz" and " stretched" when either is set.
    static CXString ModeLabel(int32_t width, int32_t height, int32_t refreshRate, bool stretched);

    bool NeedsRestart() const { return m_needsRestart; }
    UITabControl* Tabs() const { return m_tabs; }
    UIPopupMenuButton* DisplayPopup() const { return m_display; }
    UICheckbox* FullScreenBox() const { return m_fullScreen; }
    UIPopupMenuButton* ModePopup() const { return m_mode; }
    UICageStaticText* LanguageLabel() const { return m_languageLabel; }
    UIPopupMenuButton* LanguagePopup() const { return m_language; }
    UICheckbox* ThumbnailsBox() const { return m_thumbnails; }
    UIEditTextControl* DataPathBox() const { return m_dataPath; }
    UIPushButton* BrowseButton() const { return m_browse; }
    UIPushButton* UpdatesButton() const { return m_updates; }
    UIPopupMenuButton* ShadowQualityPopup() const { return m_shadowQuality; }
    UIPopupMenuButton* ShadowSizePopup() const { return m_shadowSize; }
    UIPopupMenuButton* WaterPopup() const { return m_water; }
    UIPopupMenuButton* AntialiasingPopup() const { return m_antialiasing; }
    UICheckbox* MultithreadBox() const { return m_multithread; }
    UICheckbox* StreamingBox() const { return m_streaming; }
    UICheckbox* PhysicsBox() const { return m_physics; }
    UICheckbox* BehindCameraBox() const { return m_behindCamera; }
    UIPushButton* PerformanceHelpButton() const { return m_performanceHelp; }
    UIPushButton* CreateAccountButton() const { return m_createAccount; }
    UIEditTextControl* UserNameBox() const { return m_userName; }
    UIEditTextControl* PasswordBox() const { return m_password; }
    UIEditTextControl* UserIdBox() const { return m_userId; }
    UIEditTextControl* BackupsBox() const { return m_backups; }
    UICheckbox* DeveloperToolsBox() const { return m_developerTools; }
    UIIconControl* Header() const { return m_header; }

    static constexpr const char* kHelpURL = "https://www.q8mgames.com/mediaWiki/index.php/Help:Video_Settings";
    static constexpr const char* kRegisterURL = "https://www.zorvia.com/zorvia/register.php";

    // For tests: as if no window had warned in this process.
    static void ResetForTests();

private:
    void BuildGeneralPage(UIElement* page);
    void BuildInstallationPage(UIElement* page);
    void BuildPerformancePage(UIElement* page);
    void BuildInternetPage(UIElement* page);
    void BuildDeveloperPage(UIElement* page);
    void ShowUserDataFolder();
    void ChangeUserDataFolder(const CXString& folder);
    void StoreAccount();

    UIIconControl* m_header = nullptr;
    UITabControl* m_tabs = nullptr;
    UIPopupMenuButton* m_display = nullptr;
    UICheckbox* m_fullScreen = nullptr;
    UIPopupMenuButton* m_mode = nullptr;
    UICageStaticText* m_languageLabel = nullptr;
    UIPopupMenuButton* m_language = nullptr;
    UICheckbox* m_thumbnails = nullptr;
    UIEditTextControl* m_dataPath = nullptr;
    UIPushButton* m_browse = nullptr;
    UIPushButton* m_updates = nullptr;
    UIPopupMenuButton* m_shadowQuality = nullptr;
    UIPopupMenuButton* m_shadowSize = nullptr;
    UIPopupMenuButton* m_water = nullptr;
    UIPopupMenuButton* m_antialiasing = nullptr;
    UICheckbox* m_multithread = nullptr;
    UICheckbox* m_streaming = nullptr;
    UICheckbox* m_physics = nullptr;
    UICheckbox* m_behindCamera = nullptr;
    UIPushButton* m_performanceHelp = nullptr;
    UIPushButton* m_createAccount = nullptr;
    UIEditTextControl* m_userName = nullptr;
    UIEditTextControl* m_password = nullptr;
    UIEditTextControl* m_userId = nullptr;
    UIEditTextControl* m_backups = nullptr;
    UICheckbox* m_developerTools = nullptr;
    // The country code of each language item.
    std::vector<std::string> m_languageCodes;
    // The account as last read or stored, so an unchanged one is not written again.
    std::string m_storedUser;
    std::string m_storedPassword;
    bool m_needsRestart = false;
};
