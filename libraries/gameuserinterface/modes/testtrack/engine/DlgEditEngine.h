#pragma once

#include "engine/DlgSaveEngine.h"
#include "engine/EngineEditorPages.h"

#include "series/GraphSampleBuffer.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the validation found: counts and the log's text.
struct EngineFindings
{
    int32_t errors = 0;
    int32_t warnings = 0;
    std::string log;
};

// What the engine editor asks of the world, the asset database and the window.
class EngineEditorServices
{
public:
    enum class Written
    {
        kWhole,
        kNotOpened,
        kFailed,
    };
    virtual ~EngineEditorServices() = default;
    virtual std::string Localise(const char* key) = 0;
    virtual void PlaySound(const char* name) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    // OK and Cancel; exactly one of them runs.
    virtual void Confirm(const std::string& text, std::function<void()> onOK, std::function<void()> onCancel) = 0;
    // A results dialog; with onContinue it offers to go on.
    virtual void ShowResults(const std::string& title, const std::string& log, std::function<void()> onContinue) = 0;
    virtual void CloseDialog() = 0;

    // The engine of a vehicle asset and its configuration; false when the
    // asset is no vehicle with an engine.
    virtual bool GetVehicleEngine(const KUID& vehicle, KUID& engine, TagContainer& config) = 0;
    virtual std::string GetAssetName(const KUID& kuid) = 0;
    // The vehicle assets of every train of the world, in the asset query's order.
    virtual std::vector<KUID> ListWorldVehicles() = 0;
    // The asset checks and the container checks of the engine's configuration.
    virtual EngineFindings Validate(const KUID& engine, const TagContainer& config) = 0;
    // One curve checked as the tag it is ("throttle-power", "dynamic-brake").
    virtual EngineFindings ValidateCurve(const char* tag, const TagContainer& curve) = 0;
    virtual void OpenSaveDialog(const KUID& engine, DlgSaveEngine::Callback onSave) = 0;

    // Asset edits; a null KUID when the asset could not be opened.
    virtual KUID OpenForEdit(const KUID& engine) = 0;
    // Clone option 1 (a new version) or 2 (a new asset), open for editing.
    virtual KUID Clone(const KUID& engine, int32_t option) = 0;
    virtual Written WriteConfig(const KUID& asset, const TagContainer& config) = 0;
    virtual int32_t Commit(const KUID& asset, std::string& log) = 0;
    virtual void RevertEdits(const KUID& asset) = 0;
    virtual void DeleteAsset(const KUID& asset) = 0;
    // The running engine re-reads its values from the configuration.
    virtual void ApplyToEngine(const KUID& engine, const TagContainer& config) = 0;
};

// The engine editor of the test track: the engine of the vehicle under test
// with its values (the property pages write them as edits), its
// tractive-effort ("throttle-power") and dynamic-braking ("dynamic-brake")
// curves as text, checked before a page may be left. OK validates the whole
// configuration, then the save dialog decides: kept in memory (the running
// engine re-reads it, nothing is written), written over the asset, a new
// version or a new asset. A failed write undoes its asset edit: a new
// version or asset is deleted again.
class DlgEditEngine
{
public:
    using Callback = std::function<void(DlgEditEngine&)>;
    static constexpr int32_t kClick = 1;
    static constexpr int32_t kValueChanged = 108;

    DlgEditEngine(EngineEditorServices& services, const KUID& vehicle, Callback callback);

    // The property pages (not owned): they read the engine's values now and
    // at every reload, write theirs into BuildConfig's configuration before
    // the single edits and curves, and show the page of the view.
    void SetPages(EngineEditorPageView* pages);
    bool IsAdvanced() const { return m_advanced; }

    void LoadVehicle(const KUID& vehicle);
    void ReloadFromEngine();
    TagContainer BuildConfig() const;

    // The property pages' edits (name to value), applied by BuildConfig.
    void EditValue(const char* tag, float value);
    void TypeCurve(const std::string& editorId, const std::string& text);
    void ChooseVehicle(const KUID& vehicle);
    // "VEHC": one entry per vehicle asset of the world's trains, and the
    // entry of the vehicle being edited (-1: none).
    struct VehicleChoice
    {
        std::string name;
        KUID kuid;
    };
    const std::vector<VehicleChoice>& GetVehicleChoices() const { return m_vehicles; }
    int32_t GetSelectedVehicle() const;
    void OnChildEvent(const std::string& id, int32_t code);
    void OnOK();
    void SaveEdits(DlgSaveEngine& dialog);

    const KUID& GetEngine() const { return m_engine; }
    // The engine's configuration as loaded (the pages are built from its kind).
    const TagContainer& GetEngineConfig() const { return m_config; }
    const KUID& GetVehicle() const { return m_vehicle; }
    const std::string& GetPage() const { return m_page; }
    bool IsEditingCurve() const { return m_editing; }
    bool IsChanged() const { return m_changed; }
    bool IsPowerCurveValid() const { return m_powerValid; }
    bool IsBrakeCurveValid() const { return m_brakeValid; }
    bool IsMissingCurveShown() const { return m_missingShown; }
    bool IsRevertShown() const;
    const std::string& GetCurveText(bool brake) const { return brake ? m_brakeText : m_powerText; }
    const std::string& GetCurveTooltip(bool brake) const { return brake ? m_brakeTooltip : m_powerTooltip; }
    int32_t GetSaveMode() const { return m_saveMode; }
    const KUID& GetSavedAsset() const { return m_savedAsset; }

    // A curve container as the editor shows it (no byte-order mark, no
    // leading line break), and back.
    static std::string CurveText(const TagContainer& curve);
    static TagContainer ParseCurve(const std::string& text);
    // A curve as graph series: one a child, samples a tenth of a speed unit
    // apart (negative speeds and values not plotted), each run down to 0 at
    // the largest speed of the curve, viewed over that speed and 1.1 times
    // the largest value. Returns the graph's tint: grey for a missing curve.
    using CurveSeries = std::vector<std::unique_ptr<GraphSampleBuffer>>;
    static std::array<float, 4> LoadCurveSeries(const TagContainer& curve, CurveSeries& series);
    const CurveSeries& GetCurveSeries(bool brake) const { return brake ? m_brakeSeries : m_powerSeries; }
    std::array<float, 4> GetGraphTint(bool brake) const { return brake ? m_brakeTint : m_powerTint; }

private:
    bool CheckPageCurve(bool forced);
    bool CheckCurve(bool brake);
    void SaveFailed(const KUID& asset, int32_t mode, const char* key);

    void ShowPage();

    EngineEditorServices& m_services;
    Callback m_callback;
    EngineEditorPageView* m_pages = nullptr;
    std::vector<VehicleChoice> m_vehicles;
    KUID m_vehicle;
    KUID m_engine;
    TagContainer m_config;
    TagContainer m_edits;
    std::string m_page = "ENGN";
    bool m_advanced = true;
    bool m_editing = false;
    bool m_acknowledged = true;
    bool m_powerValid = true;
    bool m_brakeValid = true;
    bool m_missingShown = false;
    bool m_changed = false;
    bool m_ready = false;
    std::string m_powerText;
    std::string m_brakeText;
    CurveSeries m_powerSeries;
    CurveSeries m_brakeSeries;
    std::array<float, 4> m_powerTint{1, 1, 1, 1};
    std::array<float, 4> m_brakeTint{1, 1, 1, 1};
    std::string m_powerTooltip;
    std::string m_brakeTooltip;
    int32_t m_saveMode = DlgSaveEngine::kNone;
    KUID m_savedAsset;
};
