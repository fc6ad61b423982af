#pragma once

#include "settings/SettingsServices.h"

#include <functional>
#include <map>
#include <string>

class DownloadManager;

// The settings dialog's services over the user settings of the asset
// database: check boxes by group and key (written only when they differ),
// the developer switch ("interface"/"debug_mode"), and the account: the
// user name goes into "internet"/"username", the password into its own file
// that only the user may read (0600), never into the settings. The pages'
// content (settings libraries, their names and captions) comes from a
// content source the module gives.
class UserSettingsServices : public SettingsServices
{
public:
    // What the settings pages are made of: the installed settings libraries
    // and the world's script objects for them.
    class Content
    {
    public:
        virtual ~Content() = default;
        virtual std::vector<KUID> FindSettingsLibraries() const = 0;
        virtual std::string GetAssetName(const KUID& kuid) const = 0;
        virtual std::string GetAssetDescription(const KUID& kuid) const = 0;
        virtual SettingsLibrary* GetScriptLibrary(const KUID& kuid) = 0;
        virtual std::unique_ptr<PropertyPageDialogs> MakePageDialogs(UIWindowSystem* system)
        {
            (void)system;
            return nullptr;
        }
        virtual std::string GetCaption(const std::string& key) const = 0;
    };
    struct Wiring
    {
        Content* content = nullptr;
        std::string secretFolder;
        DownloadManager* manager = nullptr;
        std::function<void()> closeWindow;
        // Told of a new developer switch (the application's cached copy).
        std::function<void(bool)> debugModeChanged;
        std::function<void(const std::string&)> usageHit;
    };

    explicit UserSettingsServices(Wiring wiring) : m_wiring(std::move(wiring)) {}
    void SetCloseWindow(std::function<void()> close) { m_wiring.closeWindow = std::move(close); }

    std::vector<KUID> FindSettingsLibraries() const override;
    std::string GetAssetName(const KUID& kuid) const override;
    std::string GetAssetDescription(const KUID& kuid) const override;
    SettingsLibrary* GetScriptLibrary(const KUID& kuid) override;
    std::unique_ptr<PropertyPageDialogs> MakePageDialogs(UIWindowSystem* system) override;
    std::string Localise(const std::string& key) const override;
    std::string GetCaption(const std::string& key) const override;
    bool GetBool(const std::string& group, const std::string& key, bool fallback) const override;
    void SetBool(const std::string& group, const std::string& key, bool value) override;
    bool GetDebugMode() const override;
    void SetDebugMode(bool on) override;
    std::string GetUserName() const override;
    void StoreAccount(const std::string& user, const std::string& password) override;
    void UsageHit(const std::string& name) override;
    void CloseWindow() override;

private:
    // The values the dialog was given, so that a value it hands back
    // unchanged is not written (a key never set keeps its default).
    mutable std::map<std::string, bool> m_read;
    Wiring m_wiring;
};
