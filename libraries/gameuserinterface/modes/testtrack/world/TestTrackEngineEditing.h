#pragma once

#include "engine/EngineEditorAssetServices.h"

#include "kuid/KUID.h"

#include <memory>
#include <string>
#include <vector>

class DlgEditEngineWindow;
class DlgSaveEngineWindow;
class TestTrackWorldModule;
class UIWindowSystem;

// The engine editor of a running test track: its window and the save
// dialog's open in the HUD's window system, over the asset database
// (EngineEditorAssetServices); its notices and questions are the module's
// (TestTrackWorldDialogs), its vehicles the world's trains'. An edit kept in
// memory changes the running engine: the worker (which shares the engine
// spec) is stopped first, then the spec re-reads the edited configuration;
// the HUD then restarts the test. A second open loads the vehicle into the
// open editor.
//
// The test track world's thread only; the window system and the module
// outlive it.
class TestTrackEngineEditing final : public EngineEditorHost
{
public:
    TestTrackEngineEditing(TestTrackWorldModule& module, UIWindowSystem& system);
    ~TestTrackEngineEditing() override;
    TestTrackEngineEditing(const TestTrackEngineEditing&) = delete;
    TestTrackEngineEditing& operator=(const TestTrackEngineEditing&) = delete;

    void Open(const KUID& vehicle);
    // The open windows (null when closed).
    DlgEditEngineWindow* GetEditor();
    DlgSaveEngineWindow* GetSaveDialog();

    // EngineEditorHost
    std::string Localise(const char* key) override;
    void PlaySound(const char*) override {}
    void ShowNotice(const std::string& text) override;
    void Confirm(const std::string& text, std::function<void()> onOK, std::function<void()> onCancel) override;
    void ShowResults(const std::string& title, const std::string& log, std::function<void()> onContinue) override;
    void CloseDialog() override;
    std::vector<KUID> ListWorldVehicles() override;
    void OpenSaveDialog(const KUID& engine, DlgSaveEngine::Callback onSave) override;
    void ApplyToEngine(const KUID& engine, const TagContainer& config) override;

private:
    // Whether the window is still one of the system's.
    bool IsOpen(const void* window) const;
    void OnSaved(DlgEditEngine& editor);

    TestTrackWorldModule& m_module;
    UIWindowSystem& m_system;
    EngineEditorAssetServices m_services;
    DlgEditEngineWindow* m_editor = nullptr;
    DlgSaveEngineWindow* m_save = nullptr;
};
