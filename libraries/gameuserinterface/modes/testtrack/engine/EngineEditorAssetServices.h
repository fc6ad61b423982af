#pragma once

#include "engine/DlgEditEngine.h"
#include "engine/TestTrackEngineValidation.h"
#include "hud/TestTrackAssetEdits.h"

// What the engine editor shows and asks outside the asset database: texts,
// sounds, notices and prompts, the results and save dialogs, the world's
// vehicles and the running engine.
class EngineEditorHost
{
public:
    virtual ~EngineEditorHost() = default;
    virtual std::string Localise(const char* key) = 0;
    virtual void PlaySound(const char* name) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    virtual void Confirm(const std::string& text, std::function<void()> onOK, std::function<void()> onCancel) = 0;
    virtual void ShowResults(const std::string& title, const std::string& log, std::function<void()> onContinue) = 0;
    virtual void CloseDialog() = 0;
    virtual std::vector<KUID> ListWorldVehicles() = 0;
    virtual void OpenSaveDialog(const KUID& engine, DlgSaveEngine::Callback onSave) = 0;
    virtual void ApplyToEngine(const KUID& engine, const TagContainer& config) = 0;
};

// The engine editor's services over the asset database: a vehicle's engine
// is the asset its "enginespec" names; names come from the assets'
// configurations; the checks run the validation library over the engine's
// own files; an engine is opened for editing, or cloned as a new version or
// a new asset and opened, through the asset edits, which hold it open until
// it is committed or its edits are thrown away (an asset still open when the
// services go has its edits thrown away). The rest goes to the host. One
// thread.
class EngineEditorAssetServices final : public EngineEditorServices
{
public:
    // The validation data below the installation's folder (KOBGetResourcesFolder when empty).
    explicit EngineEditorAssetServices(EngineEditorHost& host, const CXString& installationFolder = CXString());

    bool GetVehicleEngine(const KUID& vehicle, KUID& engine, TagContainer& config) override;
    std::string GetAssetName(const KUID& kuid) override;
    EngineFindings Validate(const KUID& engine, const TagContainer& config) override;
    EngineFindings ValidateCurve(const char* tag, const TagContainer& curve) override
    {
        return TestTrackEngineValidation::ValidateCurve(tag, curve);
    }
    KUID OpenForEdit(const KUID& engine) override { return m_edits.OpenForEdit(engine); }
    // 1 a new version, 2 a new asset of the user's own; anything else none.
    KUID Clone(const KUID& engine, int32_t option) override;
    // kNotOpened for an asset these services do not hold open.
    Written WriteConfig(const KUID& asset, const TagContainer& config) override;
    int32_t Commit(const KUID& asset, std::string& log) override { return m_edits.Commit(asset, log); }
    void RevertEdits(const KUID& asset) override { m_edits.Release(asset); }
    void DeleteAsset(const KUID& asset) override { m_edits.DeleteAsset(asset); }

    std::string Localise(const char* key) override { return m_host.Localise(key); }
    void PlaySound(const char* name) override { m_host.PlaySound(name); }
    void ShowNotice(const std::string& text) override { m_host.ShowNotice(text); }
    void Confirm(const std::string& text, std::function<void()> onOK, std::function<void()> onCancel) override
    {
        m_host.Confirm(text, std::move(onOK), std::move(onCancel));
    }
    void ShowResults(const std::string& title, const std::string& log, std::function<void()> onContinue) override
    {
        m_host.ShowResults(title, log, std::move(onContinue));
    }
    void CloseDialog() override { m_host.CloseDialog(); }
    std::vector<KUID> ListWorldVehicles() override { return m_host.ListWorldVehicles(); }
    void OpenSaveDialog(const KUID& engine, DlgSaveEngine::Callback onSave) override
    {
        m_host.OpenSaveDialog(engine, std::move(onSave));
    }
    void ApplyToEngine(const KUID& engine, const TagContainer& config) override { m_host.ApplyToEngine(engine, config); }

private:
    EngineEditorHost& m_host;
    TestTrackEngineValidation m_validation;
    TestTrackAssetEdits m_edits;
};
