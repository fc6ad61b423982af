#pragma once

#include "PostProcessingSettings.h"

#include "toplevel/UIWindow.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

class PostProcessingController;
class UICageStaticText;
class UICheckbox;
class UIEditTextControl;
class UIPanorama;
class UIPopupMenuButton;
class UIScrollBar;
class UIScrollFrame;
class UIControl;

// The developer window in which the post-processing of the running game's
// world is chosen and tuned live: the chain's mode and, in the manual mode,
// the eight effects with their parameters (PostProcessingSettings), one row
// each in a scrolled panel. Every change goes to the current world's chain
// at once (ApplyToChain); without a world with a chain the window edits
// effects of its own, which the first chain that appears takes. It writes
// no settings. At most one exists (Show brings it to the front).
//
// The world's chain comes through SetChainSource; this program's worlds
// have none yet, so the source gives none until a renderer offers one.
//
// Main thread only.
class UIWindowPostProcessingSettings : public UIWindow
{
public:
    using ChainSource = std::function<PostProcessingController*()>;
    static void SetChainSource(ChainSource source);

    // The window, made and opened or brought to the front.
    static UIWindowPostProcessingSettings* Show();
    static UIWindowPostProcessingSettings* Get();

    UIWindowPostProcessingSettings();
    ~UIWindowPostProcessingSettings() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;

    void UpdateControlStates();
    void ApplyToChain();

    PostProcessingSettings& GetSettings() { return *m_settings; }
    UIPopupMenuButton* GetModePopup() const { return m_mode; }
    // A row's control by its parameter name (null for none).
    UIControl* GetControl(const std::string& id) const;
    UICageStaticText* GetCaption(const std::string& id) const;

private:
    void ShowValue(const std::string& id);
    PostProcessingController* CurrentChain() const;

    std::unique_ptr<PostProcessingSettings> m_settings;
    UIScrollFrame* m_frame = nullptr;
    UIPanorama* m_panorama = nullptr;
    UIScrollBar* m_bar = nullptr;
    UICageStaticText* m_modeCaption = nullptr;
    UIPopupMenuButton* m_mode = nullptr;
    std::map<std::string, UIControl*> m_controls;
    std::map<std::string, UICageStaticText*> m_captions;
    // The chains this window's effects were put into.
    std::set<PostProcessingController*> m_prepared;
};
