/*
 * Keeps the loaded configuration in m_config and holds page values, single edits and the two curve
 * texts apart from it until BuildConfig merges them. Child events arrive at OnChildEvent, which
 * switches pages, checks curves and leads to OnOK. There the merged configuration is validated and
 * the save dialog opened, whose callback hands control to SaveEdits; that builds the configuration
 * again and writes or applies it. Callbacks given to the services capture this dialog, so it must
 * still exist when they run.
 */
#include "engine/DlgEditEngine.h"

#include "TestTrackText.h"

#include "files/TagDatabaseFile.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <cstdlib>

namespace {

Zel::PString EngineConfigTag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

constexpr const char* kPowerTag = "throttle-power";
constexpr const char* kBrakeTag = "dynamic-brake";

} // namespace

DlgEditEngine::DlgEditEngine(EngineEditorServices& services, const KUID& vehicle, Callback callback)
    : m_services(services), m_callback(std::move(callback))
{
    LoadVehicle(vehicle);
    // Several vehicles of one asset give a single choice: a list of A, B, A becomes A, B, in the
    // order first met.
    for (const KUID& kuid : m_services.ListWorldVehicles())
        if (std::none_of(m_vehicles.begin(), m_vehicles.end(), [&kuid](const VehicleChoice& c) { return c.kuid == kuid; }))
            m_vehicles.push_back({m_services.GetAssetName(kuid), kuid});
    // m_page still has its default "ENGN", so this checks the power curve. m_acknowledged starts
    // true, so a bad curve is marked invalid here without the refusal sound. Events are ignored
    // until m_ready is set.
    CheckPageCurve(true);
    m_ready = true;
}

void DlgEditEngine::SetPages(EngineEditorPageView* pages)
{
    m_pages = pages;
    if (m_pages)
        m_pages->Load(m_config);
    ShowPage();
}

void DlgEditEngine::ShowPage()
{
    if (m_pages)
        m_pages->Show(m_page, m_advanced);
}

void DlgEditEngine::LoadVehicle(const KUID& vehicle)
{
    KUID engine;
    TagContainer config;
    // The results go into locals first, so a vehicle without an engine leaves the one being edited
    // untouched.
    if (!m_services.GetVehicleEngine(vehicle, engine, config))
        return;
    m_vehicle = vehicle;
    m_engine = engine;
    m_config = config;
    ReloadFromEngine();
}

// Drops the pending edits and rebuilds texts, graphs and page values from m_config. Both curves
// are only assumed valid here; CheckCurve decides when one is next checked. The page, the view and
// the editing mode stay as they are.
void DlgEditEngine::ReloadFromEngine()
{
    m_edits = TagContainer::MakeNew();
    m_powerText = CurveText(m_config.GetSoup(EngineConfigTag(kPowerTag)));
    m_brakeText = CurveText(m_config.GetSoup(EngineConfigTag(kBrakeTag)));
    m_powerTint = LoadCurveSeries(m_config.GetSoup(EngineConfigTag(kPowerTag)), m_powerSeries);
    m_brakeTint = LoadCurveSeries(m_config.GetSoup(EngineConfigTag(kBrakeTag)), m_brakeSeries);
    m_powerValid = m_brakeValid = true;
    m_powerTooltip.clear();
    m_brakeTooltip.clear();
    m_missingShown = false;
    if (m_pages)
        m_pages->Load(m_config);
    m_changed = false;
}

std::string DlgEditEngine::CurveText(const TagContainer& curve)
{
    if (!curve.IsAssigned())
        return std::string();
    std::string text;
    TagDatabaseFile::WriteTextToString(curve, text);
    // The mark goes first, because the line break is looked for at the very start of the text.
    // Only one break is removed: "\r\n\r\na" becomes "\r\na".
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (text.compare(0, 2, "\r\n") == 0)
        text.erase(0, 2);
    else if (!text.empty() && text[0] == '\n')
        text.erase(0, 1);
    return text;
}

TagContainer DlgEditEngine::ParseCurve(const std::string& text)
{
    TagContainer curve;
    TagDatabaseFile::ReadTextFromMemory(curve, text.data(), text.size(), nullptr, false);
    // Text that yields no container counts as an empty curve, so callers get an assigned
    // container.
    if (!curve.IsAssigned())
        curve = TagContainer::MakeNew();
    return curve;
}

// The order decides which value wins: page values go over the loaded ones, single edits over
// those, and the curves come last. Clearing the text of a curve the engine has therefore stores an
// empty curve in its place.
TagContainer DlgEditEngine::BuildConfig() const
{
    TagContainer config;
    config.CopyFrom(m_config);
    config.EnsureCreated();
    if (m_pages)
        m_pages->Save(config);
    m_edits.ForEachTag([&config](const TagView& tag) {
        config.SetFloat(tag.Name(), tag.GetFloat(0.0f));
    });
    // A curve the engine has or the user typed; no empty one the engine never had.
    for (const auto& [tag, text] : {std::pair<const char*, const std::string&>{kPowerTag, m_powerText},
                                    std::pair<const char*, const std::string&>{kBrakeTag, m_brakeText}})
        if (!text.empty() || m_config.HasTag(EngineConfigTag(tag)))
            config.SetSoup(EngineConfigTag(tag), ParseCurve(text));
    return config;
}

void DlgEditEngine::EditValue(const char* tag, float value)
{
    m_edits.EnsureCreated();
    m_edits.SetFloat(EngineConfigTag(tag), value);
    m_changed = true;
}

void DlgEditEngine::TypeCurve(const std::string& editorId, const std::string& text)
{
    if (editorId == "PWRE")
        m_powerText = text;
    else if (editorId == "DBKE")
        m_brakeText = text;
    else
        return;
    // The text must be stored first, since the handler reads it to set m_missingShown.
    OnChildEvent(editorId, kValueChanged);
}

bool DlgEditEngine::CheckCurve(bool brake)
{
    std::string& text = brake ? m_brakeText : m_powerText;
    const TagContainer curve = ParseCurve(text);
    const EngineFindings findings = m_services.ValidateCurve(brake ? kBrakeTag : kPowerTag, curve);
    // Only errors make a curve invalid; warnings alone leave it valid and clear its tooltip.
    const bool valid = findings.errors == 0;
    (brake ? m_brakeTooltip : m_powerTooltip) = valid ? std::string() : findings.log;
    // The editor shows the normalised text, the graph the parsed curve.
    text = CurveText(curve);
    (brake ? m_brakeTint : m_powerTint) = LoadCurveSeries(curve, brake ? m_brakeSeries : m_powerSeries);
    return valid;
}

// Tells whether the page may be left or curve editing toggled. A bad curve is refused once: the
// first try plays the sound, sets m_acknowledged and returns false, the second returns true. A
// valid curve clears the flag, so the next bad one is refused again. When neither editing nor
// forced, the stored result is used.
bool DlgEditEngine::CheckPageCurve(bool forced)
{
    // Any page but "BRKS" stands for the power curve, "GNRL" included.
    const bool brake = m_page == "BRKS";
    if (m_editing || forced)
        (brake ? m_brakeValid : m_powerValid) = CheckCurve(brake);
    if (brake ? m_brakeValid : m_powerValid) {
        m_acknowledged = false;
        return true;
    }
    if (m_acknowledged)
        return true;
    m_services.PlaySound("cancel");
    m_acknowledged = true;
    return false;
}

int32_t DlgEditEngine::GetSelectedVehicle() const
{
    for (size_t i = 0; i < m_vehicles.size(); ++i)
        if (m_vehicles[i].kuid == m_vehicle)
            return int32_t(i);
    return -1;
}

bool DlgEditEngine::IsRevertShown() const
{
    return m_page == "BRKS" ? !m_brakeValid : !m_powerValid;
}

void DlgEditEngine::ChooseVehicle(const KUID& vehicle)
{
    if (vehicle == m_vehicle)
        return;
    if (!m_changed) {
        LoadVehicle(vehicle);
        return;
    }
    const std::string text =
        TestTrackFilled(m_services.Localise("$testtrack_dlg_change_vehicle"), "$(NAME)", m_services.GetAssetName(vehicle));
    // The vehicle is captured by value, as the caller's reference may be gone when the prompt is
    // answered. Cancel does nothing, so the current vehicle stays selected.
    m_services.Confirm(text, [this, vehicle] { LoadVehicle(vehicle); }, [] {});
}

void DlgEditEngine::OnChildEvent(const std::string& id, int32_t code)
{
    if (!m_ready)
        return;
    if (code == kValueChanged) {
        if (id == "PWRE" || id == "DBKE")
            m_missingShown = (id == "PWRE" ? m_powerText : m_brakeText).empty();
        m_changed = true;
        return;
    }
    if (code != kClick)
        return;
    if (id == "ADVD" || id == "BSIC") {
        m_editing = false;
        m_advanced = !m_advanced;
        ShowPage();
    } else if (id == "GNRL" || id == "ENGN" || id == "BRKS") {
        // The check must run before m_page changes, since m_page selects the curve to check.
        if (m_editing && !CheckPageCurve(false))
            return;
        m_page = id;
        ShowPage();
    } else if (id == "EDTC") {
        if (CheckPageCurve(false))
            m_editing = !m_editing;
    } else if (id == "REVC") {
        // Goes back to the curve in m_config, not to the previous text, and leaves m_changed as it
        // is. The forced check refreshes text, graph and tooltip even outside editing.
        const bool brake = m_page == "BRKS";
        (brake ? m_brakeText : m_powerText) = CurveText(m_config.GetSoup(EngineConfigTag(brake ? kBrakeTag : kPowerTag)));
        m_acknowledged = false;
        CheckPageCurve(true);
    } else if (id == "RSET") {
        if (m_changed)
            m_services.Confirm(m_services.Localise("$testtrack_dlg_btn_reset_prompt"), [this] { ReloadFromEngine(); },
                               [] {});
        else
            m_services.PlaySound("cancel");
    } else if (id == "VW_L") {
        OnOK();
    } else if (id == "VW_R") {
        m_services.CloseDialog();
    }
}

void DlgEditEngine::OnOK()
{
    if (!m_changed) {
        m_services.CloseDialog();
        return;
    }
    // Errors end the attempt, as the results dialog gets nothing to continue with. With warnings
    // alone it gets openSave, so the user may still go on to save.
    const EngineFindings findings = m_services.Validate(m_engine, BuildConfig());
    auto openSave = [this] {
        m_services.OpenSaveDialog(m_engine, [this](DlgSaveEngine& dialog) { SaveEdits(dialog); });
    };
    if (findings.errors > 0) {
        m_services.ShowResults(m_services.Localise("$testtrack_save_validation_errors"), findings.log, nullptr);
        return;
    }
    if (findings.warnings > 0) {
        m_services.ShowResults(m_services.Localise("$testtrack_save_validation_warnings"), findings.log, openSave);
        return;
    }
    openSave();
}

void DlgEditEngine::SaveFailed(const KUID& asset, int32_t mode, const char* key)
{
    Zel::LogWarning("DlgEditEngine::SaveEdits> cannot write the configuration of %s",
                    asset.ToString().TextOrEmpty());
    if (mode == DlgSaveEngine::kOverwrite) {
        m_services.RevertEdits(asset);
    } else {
        // Here the asset is a clone made by this save, so it is removed and m_savedAsset no longer
        // names it.
        m_services.DeleteAsset(asset);
        m_savedAsset = KUID();
    }
    m_services.ShowNotice(m_services.Localise(key));
}

// An asset is opened or cloned, written and committed before the running engine is touched. A
// failure on the way returns before ApplyToEngine and the callback, and does not close the editor.
void DlgEditEngine::SaveEdits(DlgSaveEngine& dialog)
{
    TagContainer config = BuildConfig();
    const int32_t mode = dialog.GetMode();
    m_saveMode = mode;
    if (mode == DlgSaveEngine::kNone)
        return;
    if (mode != DlgSaveEngine::kInMemory) {
        KUID asset;
        if (mode == DlgSaveEngine::kOverwrite)
            asset = m_services.OpenForEdit(m_engine);
        else
            asset = m_services.Clone(m_engine, mode == DlgSaveEngine::kNewVersion ? 1 : 2);
        if (asset.IsNull()) {
            m_services.ShowResults(m_services.Localise("$testtrack_save_open_asset_failed"), std::string(), nullptr);
            return;
        }
        if (mode == DlgSaveEngine::kNewAsset) {
            config.SetString(EngineConfigTag("username"), Zel::PString(dialog.GetName().c_str()));
            config.SetString(EngineConfigTag("description"), Zel::PString(dialog.GetDescription().c_str()));
        }
        m_savedAsset = asset;
        // The configuration was built from the edited engine's, so its identity is replaced by
        // that of the asset it is written to.
        config.SetKUID(EngineConfigTag("kuid"), asset);
        switch (m_services.WriteConfig(asset, config)) {
        case EngineEditorServices::Written::kWhole:
            break;
        case EngineEditorServices::Written::kNotOpened:
            SaveFailed(asset, mode, "$testtrack_save_get_filepath_failed");
            return;
        case EngineEditorServices::Written::kFailed:
            SaveFailed(asset, mode, "$testtrack_save_config_failed");
            return;
        }
        std::string log;
        if (m_services.Commit(asset, log) > 0) {
            m_services.ShowResults(m_services.Localise("$testtrack_save_commit_failed"), log, nullptr);
            return;
        }
    }
    // A new asset is another engine: the running one stays as it was.
    if (mode != DlgSaveEngine::kNewAsset) {
        m_services.ApplyToEngine(m_engine, config);
        m_config = config;
    }
    if (m_callback)
        m_callback(*this);
    m_services.CloseDialog();
}

std::array<float, 4> DlgEditEngine::LoadCurveSeries(const TagContainer& curve, CurveSeries& series)
{
    series.clear();
    if (!curve.IsAssigned())
        return {0.75f, 0.75f, 0.75f, 1.0f};
    float largestX = 0.0f;
    float largestY = 0.0f;
    curve.ForEachTag([&](const TagView& child) {
        if (!child.IsSoup())
            return;
        auto buffer = std::make_unique<GraphSampleBuffer>(0.1f);
        buffer->SetUnit(12);
        child.ForEachTag([&](const TagView& sample) {
            // The tag's name is the speed and its content the value; a name that is not a number
            // reads as 0.
            const float x = std::strtof(sample.Name().TextOrEmpty(), nullptr);
            const float y = sample.GetFloat(0.0f);
            if (x < 0.0f || y < 0.0f)
                return;
            buffer->AddSample(x, y);
            largestX = std::max(largestX, x);
            largestY = std::max(largestY, y);
        });
        series.push_back(std::move(buffer));
    });
    // A second pass is needed because the maxima span all children. With samples 0:100 and 10:50
    // in one child and 0:80 and 20:40 in another, both get a last sample 20:0 and a view of 20 by
    // 110.
    for (const std::unique_ptr<GraphSampleBuffer>& buffer : series) {
        buffer->AddSample(largestX, 0.0f);
        buffer->SetRange({largestX, 1.1f * largestY}, false, false);
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}
