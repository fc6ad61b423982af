#include "GameObjectPreview.h"

#include "GameSessionWorld.h"
#include "Win32.h"
#include "element/UIWindowSystem.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "preview/PreviewServices.h"
#include "window/VWindow.h"

#include <algorithm>

namespace game {

std::unique_ptr<GameModule> GameObjectPreview::Open(GameSessionWorld& world, const KUID& asset, std::string& error)
{
    if (asset.IsNull()) {
        error = "no asset to preview";
        return nullptr;
    }
    if (!PreviewServices::IsInstalled()) {
        error = "previews are not part of this program";
        return nullptr;
    }
    if (!world.GetInterfaceLayer()) {
        error = "the world has no in-game windows";
        return nullptr;
    }
    return std::unique_ptr<GameModule>(new GameObjectPreview(world, asset));
}

GameObjectPreview::GameObjectPreview(GameSessionWorld& world, const KUID& asset) : GameModule(world)
{
    UIWindowSystem& system = world.GetInterfaceLayer()->GetWindowSystem();
    m_window = new VWindow(&system);
    m_window->SetFrame(false);
    m_window->SetResizable(false);
    IElement::AttachChild(&system, m_window);
    m_view = new IView3D(nullptr);
    // Vehicles stand on the alternative preview track, as in every object preview.
    m_view->SetAlternativeTrack(true);
    m_view->SetCanTakeFocus(true);
    IElement::AttachChild(m_window, m_view);
    Place(world.GetWidth(), world.GetHeight());
    // The view's world is made once it has its size; the asset loads in it then.
    m_view->SetAsset(asset);
    m_window->Activate(true);
    m_view->TakeFocus();
}

GameObjectPreview::~GameObjectPreview()
{
    // The view's world and render server end here, on the world's thread.
    m_view->DetachFromParent();
    delete m_view;
    m_window->DetachFromParent();
    delete m_window;
}

void GameObjectPreview::Place(int32_t width, int32_t height)
{
    const float top = World().GetInterfaceLayer()->GetReservedHeight();
    m_window->left = 0.0f;
    m_window->top = top;
    m_window->right = float(width);
    m_window->bottom = std::max(top + 1.0f, float(height));
    m_view->left = 0.0f;
    m_view->top = 0.0f;
    m_view->right = m_window->Width();
    m_view->bottom = m_window->Height();
    m_view->OnResized();
}

void GameObjectPreview::OnResize(int32_t width, int32_t height)
{
    Place(width, height);
}

void GameObjectPreview::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    (void)modifiers;
    if (key == VK_ESCAPE && down)
        World().CloseWindow();
    else if ((key == VK_SPACE || key == VK_HOME) && !down)
        m_view->Reframe();
}

bool GameObjectPreview::Draw(GameFrame& frame)
{
    // The view draws the preview world's newest picture over a black frame;
    // its camera circles, so every tick shows something new.
    frame.background = 0x000000;
    return true;
}

} // namespace game
