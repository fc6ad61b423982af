#pragma once

#include "PropertyLiveHTML.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CXStream;
class IBrowser;
class UIWindowSystem;

// A settings page's script library as the settings dialog sees it.
class SettingsLibrary
{
public:
    virtual ~SettingsLibrary() = default;
    // The library's state (its property container), written and read back.
    virtual void WriteState(CXStream& stream) = 0;
    virtual void ReadState(CXStream& stream) = 0;
    // The script behind the library's property page, which builds the page
    // into the given browser element; null when it has none (the page stays
    // empty).
    virtual std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page)
    {
        (void)page;
        return nullptr;
    }
    // One reference on the library's script instance, which the window holds
    // while the library's page is shown: a library unloaded meanwhile keeps
    // its instance until the hold goes, and the instance goes with the last
    // reference. Null when the library has no instance.
    virtual std::shared_ptr<void> HoldScriptInstance() { return nullptr; }
};

// What the settings dialog needs of the asset database, the script context,
// the user settings and the account's credential store.
class SettingsServices
{
public:
    virtual ~SettingsServices() = default;
    // Installed libraries whose category list matches "SLIB;#GSET", in the
    // order the search gives them.
    virtual std::vector<KUID> FindSettingsLibraries() const = 0;
    virtual std::string GetAssetName(const KUID& kuid) const = 0;
    virtual std::string GetAssetDescription(const KUID& kuid) const = 0;
    // The world's library object for a KUID; null when missing or no library.
    virtual SettingsLibrary* GetScriptLibrary(const KUID& kuid) = 0;
    // Where a library page opens its value prompts, as windows of the
    // system; null: none open. The page's window owns them.
    virtual std::unique_ptr<PropertyPageDialogs> MakePageDialogs(UIWindowSystem* system)
    {
        (void)system;
        return nullptr;
    }
    virtual std::string Localise(const std::string& key) const = 0;
    // A caption of the general page's library string table ("" when none).
    virtual std::string GetCaption(const std::string& key) const = 0;
    virtual bool GetBool(const std::string& group, const std::string& key, bool fallback) const = 0;
    // Writes only a value that differs from the stored one.
    virtual void SetBool(const std::string& group, const std::string& key, bool value) = 0;
    virtual bool GetDebugMode() const = 0;
    virtual void SetDebugMode(bool on) = 0;
    virtual std::string GetUserName() const = 0;
    // The user name goes to the settings, the password to the account
    // service's credential store (a file only the user can read); neither is
    // ever written to the settings in the clear.
    virtual void StoreAccount(const std::string& user, const std::string& password) = 0;
    virtual void UsageHit(const std::string& name) = 0;
    virtual void CloseWindow() = 0;
};
