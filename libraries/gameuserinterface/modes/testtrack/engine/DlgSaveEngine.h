#pragma once

#include "kuid/KUID.h"

#include <cstdint>
#include <functional>
#include <string>

// What the save-engine dialog shows and asks.
class SaveEngineServices
{
public:
    virtual ~SaveEngineServices() = default;
    virtual std::string Localise(const char* key) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    virtual void CloseDialog() = 0;
};

// Asks what becomes of an edited engine: kept in memory only (mode 0),
// written over the engine asset (1), saved as a new version (2) or as a new
// asset with a typed name and description (3); 4 when no choice is pressed.
// Overwriting and new versions are offered only for the user's own or local
// assets (overwriting not for one whose status forbids it).
class DlgSaveEngine
{
public:
    using Callback = std::function<void(DlgSaveEngine&)>;
    enum Mode : int32_t
    {
        kInMemory = 0,
        kOverwrite = 1,
        kNewVersion = 2,
        kNewAsset = 3,
        kNone = 4,
    };
    // The status bit of an asset that may not be overwritten.
    static constexpr uint32_t kNoOverwriteStatus = 0x10;

    // userId: the user's content-creator id (-2 while the user has none).
    DlgSaveEngine(SaveEngineServices& services, Callback callback, const KUID& engine, int32_t userId,
                  uint32_t assetStatus);

    bool CanOverwrite() const { return m_canOverwrite; }
    bool CanMakeNewVersion() const { return m_canNewVersion; }
    int32_t GetMode() const { return m_mode; }
    std::string GetName() const { return m_nameTouched ? m_name : std::string(); }
    std::string GetDescription() const { return m_descTouched ? m_desc : std::string(); }
    // What "NAME" and "DESC" show.
    const std::string& GetNameText() const { return m_name; }
    const std::string& GetDescriptionText() const { return m_desc; }
    bool IsNameFocused() const { return m_nameFocused; }

    // Clicks of "IMEM", "OVRW", "NEWV", "NEWA", "NAME", "DESC", "VW_L", "VW_R".
    void OnClick(const std::string& id);
    void TypeName(const std::string& text) { m_name = text; }
    void TypeDescription(const std::string& text) { m_desc = text; }
    void OnOK();

private:
    void Press(int32_t mode);

    SaveEngineServices& m_services;
    Callback m_callback;
    bool m_canOverwrite = false;
    bool m_canNewVersion = false;
    int32_t m_mode = kNone;
    bool m_nameTouched = false;
    bool m_descTouched = false;
    bool m_nameFocused = false;
    bool m_descFocused = false;
    std::string m_name;
    std::string m_desc;
};
