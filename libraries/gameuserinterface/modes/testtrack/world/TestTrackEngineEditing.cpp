#include "world/TestTrackEngineEditing.h"

#include "module/lyrTestTrackHUD.h"
#include "windows/DlgEditEngineWindow.h"
#include "windows/DlgSaveEngineWindow.h"
#include "world/TestTrackWorldModule.h"

#include "assetapi/KOBAssetInfo.h"
#include "element/UIWindowSystem.h"
#include "log/ZelLogChannel.h"
#include "spec/EngineSpec.h"
#include "spec/EngineSpecCache.h"
#include "strings/InterfaceTextDB.h"

TestTrackEngineEditing::TestTrackEngineEditing(TestTrackWorldModule& module, UIWindowSystem& system)
    : m_module(module), m_system(system), m_services(*this)
{
}

TestTrackEngineEditing::~TestTrackEngineEditing()
{
    // The windows use these services: they close with them.
    if (DlgSaveEngineWindow* save = GetSaveDialog())
        save->Close();
    if (DlgEditEngineWindow* editor = GetEditor())
        editor->Close();
    m_system.Update();
}

bool TestTrackEngineEditing::IsOpen(const void* window) const
{
    if (!window)
        return false;
    for (const IElement* child = m_system.FirstChild(); child; child = child->NextSibling())
        if (child == window)
            return true;
    return false;
}

DlgEditEngineWindow* TestTrackEngineEditing::GetEditor()
{
    if (!IsOpen(m_editor) || !m_editor->IsShown())
        m_editor = nullptr;
    return m_editor;
}

DlgSaveEngineWindow* TestTrackEngineEditing::GetSaveDialog()
{
    if (!IsOpen(m_save) || !m_save->IsShown())
        m_save = nullptr;
    return m_save;
}

void TestTrackEngineEditing::Open(const KUID& vehicle)
{
    if (DlgEditEngineWindow* open = GetEditor()) {
        open->GetEditor().LoadVehicle(vehicle);
        open->Sync();
        return;
    }
    m_editor = new DlgEditEngineWindow(&m_system, m_services, vehicle, [this](DlgEditEngine& editor) { OnSaved(editor); });
    Zel::LogProgress("TestTrackEngineEditing::Open> the engine %s of %s", m_editor->GetEditor().GetEngine().ToString().TextOrEmpty(),
                     vehicle.ToString().TextOrEmpty());
}

void TestTrackEngineEditing::OnSaved(DlgEditEngine& editor)
{
    // The HUD notes the edit and restarts the test with it.
    if (lyrTestTrackHUD* hud = m_module.GetTestTrackHUD())
        hud->GetTestHUD().OnEngineSaved(editor.GetEngine(), editor.GetSaveMode());
}

std::string TestTrackEngineEditing::Localise(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, true);
    return text.Text() ? text.Text() : key;
}

void TestTrackEngineEditing::ShowNotice(const std::string& text)
{
    m_module.GetDialogs().OpenWarning(text);
}

void TestTrackEngineEditing::Confirm(const std::string& text, std::function<void()> onOK,
                                     std::function<void()> onCancel)
{
    m_module.GetDialogs().Ask(text, [onOK = std::move(onOK), onCancel = std::move(onCancel)](bool confirmed) {
        if (confirmed && onOK)
            onOK();
        else if (!confirmed && onCancel)
            onCancel();
    });
}

void TestTrackEngineEditing::ShowResults(const std::string& title, const std::string& log,
                                         std::function<void()> onContinue)
{
    const std::string text = log.empty() ? title : title + "\n" + log;
    if (onContinue)
        m_module.GetDialogs().Ask(text, [onContinue = std::move(onContinue)](bool confirmed) {
            if (confirmed)
                onContinue();
        });
    else
        m_module.GetDialogs().OpenWarning(text);
}

void TestTrackEngineEditing::CloseDialog()
{
    if (DlgEditEngineWindow* editor = GetEditor())
        editor->Close();
    m_editor = nullptr;
}

std::vector<KUID> TestTrackEngineEditing::ListWorldVehicles()
{
    std::vector<KUID> vehicles;
    TestTrackDrivingWorld& world = m_module.GetDrivingWorld();
    for (size_t i = 0; i < world.GetTrainCount(); ++i)
        if (DrivingTrain* train = world.GetTrainAt(i))
            for (DrivingVehicle* vehicle : train->GetVehicles())
                if (vehicle)
                    vehicles.push_back(m_module.GetVehicleKUID(*vehicle));
    return vehicles;
}

void TestTrackEngineEditing::OpenSaveDialog(const KUID& engine, DlgSaveEngine::Callback onSave)
{
    if (DlgSaveEngineWindow* open = GetSaveDialog())
        open->Close();
    m_save = new DlgSaveEngineWindow(&m_system, std::move(onSave), engine, KOBGetLocalUserId(), 0);
}

void TestTrackEngineEditing::ApplyToEngine(const KUID& engine, const TagContainer& config)
{
    const std::shared_ptr<EngineSpec> spec = EngineSpecCache::Find(engine);
    if (!spec) {
        Zel::LogWarning("TestTrackEngineEditing::ApplyToEngine> no running engine %s", engine.ToString().TextOrEmpty());
        return;
    }
    // The worker's trains read the same spec on their thread: it stops before the spec changes.
    m_module.GetRun().DestroyWorker();
    spec->ReplaceConfig(config);
}
