#pragma once

#include "kuid/KUIDSet.h"
#include "sheets/UIWindowSheet.h"

class UICheckbox;
class UIPushButton;

// Asks which pictures the thumbnail job makes for the selected assets: the
// main thumbnail (on), the rail-vehicle icon (off), only missing ones (off).
// OK sends "context-generate-thumbnails-confirm" from the prompt straight to
// the owner, which reads the choices and starts the job; both buttons close
// the sheet.
class KOBTaskGenThumbnailsOptionsPrompt : public UIWindowSheet
{
public:
    static constexpr const char* kConfirmMessage = "context-generate-thumbnails-confirm";

    KOBTaskGenThumbnailsOptionsPrompt(const KUIDSet& assets, UIElement* owner);

    void Open() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    bool MainThumbnail() const;
    bool TrainIcon() const;
    bool OnlyMissing() const;
    const KUIDSet& Assets() const { return m_assets; }
    UIPushButton* OkButton() const { return m_ok; }
    UIPushButton* CancelButton() const { return m_cancel; }
    UICheckbox* TrainIconBox() const { return m_icon; }

private:
    KUIDSet m_assets;
    UIElement* m_ownerElement;
    UICheckbox* m_main = nullptr;
    UICheckbox* m_icon = nullptr;
    UICheckbox* m_missing = nullptr;
    UIPushButton* m_ok = nullptr;
    UIPushButton* m_cancel = nullptr;
};
