#pragma once

#include "GameModule.h"
#include "kuid/KUID.h"

#include <memory>
#include <string>

class IView3D;
class VWindow;

namespace game {

// The object preview module: one asset on its own in a 3-D view (IView3D)
// that fills an in-game window below the menu bar. The view's world is the
// installed PreviewServices' (the program's draws the asset's mesh through a
// render server of its own); its camera circles the asset, a drag turns it
// and a click stops or restarts the circling, and its keys (arrows, Page
// Up/Down, W A S D, Q E) move it. Space or Home frames the asset again on
// release; Esc closes the game window.
//
// Made, used and dropped on the world's thread.
class GameObjectPreview final : public GameModule
{
public:
    // Null with the reason for the null KUID, or when no previews are
    // installed (nothing could draw the asset).
    static std::unique_ptr<GameModule> Open(GameSessionWorld& world, const KUID& asset, std::string& error);
    ~GameObjectPreview() override;

    void OnKey(int32_t key, bool down, uint32_t modifiers) override;
    bool Draw(GameFrame& frame) override;
    void OnResize(int32_t width, int32_t height) override;

    IView3D* GetView() const { return m_view; }
    VWindow* GetWindow() const { return m_window; }

private:
    GameObjectPreview(GameSessionWorld& world, const KUID& asset);
    void Place(int32_t width, int32_t height);

    VWindow* m_window = nullptr; // the layer's window system's child; ours to delete
    IView3D* m_view = nullptr;   // the window's child
};

} // namespace game
