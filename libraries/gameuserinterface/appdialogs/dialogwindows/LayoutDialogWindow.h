#pragma once

#include "dialogs/DialogHost.h"
#include "controls/OverlayButton.h"

#include "dialog/DialogRect.h"
#include "dialog/IDialog.h"
#include "keymap/KeyboardMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HolvarAssetAccessor;

// An in-game dialog window over a layout file of the installation's
// interface data: one dialog layer read from the layout, the frame's two
// overlay buttons "VW_L" and "VW_R" as elements of the window, and the
// DialogHost that the dialogs' logic stands on (string table, the message
// font's measure, the window's close). Element events reach OnElement with
// the source's four-character id; the layer's keys Enter and Space are the
// action "std_ok" and Escape "std_cancel" (OnAction), after the focused
// element had its chance.
//
// A close from outside the dialog's own buttons (Escape without a binding,
// an owner's Close) goes to OnOutsideClose first, so a dialog can report it;
// the window then closes once.
class LayoutDialogWindow : public DialogRect, public DialogHost
{
public:
    // Where a control set's key bindings come from (its asset); without one
    // no control set binds anything.
    class ControlSetSource
    {
    public:
        virtual ~ControlSetSource() = default;
        // The bindings of the control set whose context list meets the mask.
        virtual std::vector<KeyboardMap::KeyBinding> GetBindings(const std::string& controlSet,
                                                                 uint32_t contextMask) = 0;
    };
    static void SetControlSetSource(ControlSetSource* source);

    // Overlay kinds: 0 none; 1, 3, 5, 7 left, right, accept, close; 2, 4, 6
    // the same disabled.
    static constexpr int32_t kAccept = 5, kAcceptDisabled = 6, kCloseButton = 7;
    static constexpr float kOverlaySize = 32.0f;

    LayoutDialogWindow(UIWindowSystem* system, const char* layerName, DialogRect** ownerSlot = nullptr);
    ~LayoutDialogWindow() override;

    // Layouts are read through this accessor when set (tests), else from the
    // installation's resources folder.
    static void SetLayoutAccessor(HolvarAssetAccessor* accessor);
    static uint32_t IdOf(const char* text);
    static std::string IdText(uint32_t id);

    IDialog& GetLayer() { return *m_layer; }
    const std::string& GetLayerName() const { return m_layerName; }
    IElement* Find(const char* id) const;
    OverlayButton* GetOverlay(int32_t side) const { return side ? m_overlayRight : m_overlayLeft; }
    bool IsShown() const { return m_shown; }
    bool IsWindowClosed() const { return m_windowClosed; }
    // Asked before its window system closes with the game window: false
    // keeps the game window open (a prompt still waiting for its answer).
    virtual bool QueryClose() { return true; }

    // DialogHost.
    std::string Localise(const std::string& key) const override;
    float MeasureWidestLine(const std::string& text) const override;
    float GetLineHeight() const override;
    std::vector<std::string> GetBoundCommands(const std::string& controlSet, uint32_t contextMask) const override;
    void CloseWindow() override;

    void Close() override;
    void OnChildEvent(IElement* source, int32_t code) override;
    // Once a frame, before the window draws: the layer's position rules and
    // sliding groups.
    virtual void UpdateFrame();
    void Draw(DisplayInterface& display) override;

protected:
    // Reads "path" (relative to the interface data) into the layer; the
    // reader logs a missing file and leaves the layer empty.
    void ReadLayout(const char* path);
    // The buttons and radios below the element draw their labels unturned.
    static void LevelButtonLabels(IElement* element);
    // The element whose font measures texts (default: the layer's font).
    void SetMeasureElement(IElement* element) { m_measure = element; }
    // Places the window for its layer (once) and makes the overlay buttons.
    void Show(int32_t leftOverlay, int32_t rightOverlay);
    void SetOverlays(int32_t leftKind, int32_t rightKind);
    // The layer's keys of a control set: each of the commands, where the set
    // binds it in the mask, becomes a key action (OnAction) on its press.
    void BindControlSet(const std::string& controlSet, uint32_t contextMask, const std::vector<std::string>& commands);

    virtual void OnElement(const std::string& /*id*/, int32_t /*code*/) {}
    // True when the dialog answered the key action.
    virtual bool OnAction(const std::string& /*action*/) { return false; }
    virtual void OnOutsideClose() {}
    // Drawn in the layer's coordinates before its elements (default: nothing).
    virtual void DrawBehindElements(DisplayInterface& /*display*/) {}

private:
    class Layer;
    void PlaceOverlays();

    std::string m_layerName;
    IDialog* m_layer = nullptr;
    IElement* m_measure = nullptr;
    OverlayButton* m_overlayLeft = nullptr;
    OverlayButton* m_overlayRight = nullptr;
    bool m_shown = false;
    bool m_windowClosed = false;
    bool m_inOutsideClose = false;
    std::unique_ptr<KeyboardMap> m_keys;
    uint32_t m_keyContexts = 0;
};
