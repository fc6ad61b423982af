#pragma once

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "element/IElement.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game {

class GameInterfaceLayer;

// The driving module's own parts of its world's in-game windows: its
// menu-bar buttons (a click reaches the module's message handling as the
// button's id, with the button's left and bottom edges, where its menu
// opens), its contextual menus (a pick reaches it as "menu-item-selected"
// with the item's id; the module hears when one closes itself), the
// screenshot review and the settings window. It owns the bar's buttons and
// menu items it added: they go with it, and its open menus close; a button
// menu it held shown or hidden is let go.
//
// World thread only, as the window system it lives in.
class GameDrivingWindows final : public IElement, public NuMessageRecipient
{
public:
    using ToModule = std::function<void(const std::string& major, const std::string& minor, float left, float bottom)>;

    // captureKey: the name of the key bound to the screenshot capture (empty: none).
    GameDrivingWindows(GameInterfaceLayer& layer, ToModule toModule, std::string captureKey);
    ~GameDrivingWindows() override;

    void AddMenuBarButton(const std::string& id, const std::string& caption, const std::string& iconKuid,
                          const std::string& helpName);
    // A handle above 0, or 0 when none opened.
    int32_t OpenContextMenu(float x, float y, const std::vector<std::pair<std::string, std::string>>& items,
                            std::function<void()> onClosed);
    void CloseContextMenu(int32_t handle);
    bool IsContextMenuOpen(int32_t handle) const;
    void OpenScreenshotReview();
    // The settings window (its pages are the layer's; the page asked for is logged).
    void OpenSettingsPage(const std::string& pageKuid);
    // The bar's button menu (its strip) shown or hidden: for that many
    // seconds, or with seconds < 0 until asked again.
    void ShowButtonMenu(bool show, double seconds);
    // The whole bar shown or hidden (with the interface the user asked for).
    void SetMenuBarVisible(bool visible);

    // A button of the bar this owns was clicked (code 1).
    void OnChildEvent(IElement* source, int32_t code) override;
    int HandleMessage(NuMessageData& message) override;

private:
    struct Menu
    {
        NuMessagePipe pipe;
        std::function<void()> onClosed;
    };

    GameInterfaceLayer& m_layer;
    const ToModule m_toModule;
    const std::string m_captureKey;
    std::map<IElement*, std::string> m_buttons;
    std::map<int32_t, std::unique_ptr<Menu>> m_menus;
    int32_t m_nextMenu = 1;
    bool m_holdsButtonMenu = false;
    bool m_hidBar = false;
};

} // namespace game
