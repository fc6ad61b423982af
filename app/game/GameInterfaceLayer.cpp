#include "GameInterfaceLayer.h"

#include "GameScriptWindows.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFontTexture.h"
#include "keymap/KeyboardMap.h"
#include "menubar/DlgMenuBar.h"

#include <algorithm>
#include <vector>

namespace game {

GameInterfaceLayer::GameInterfaceLayer(Services services)
    : m_system(std::make_unique<UIWindowSystem>()), m_display(std::make_unique<DisplayInterface>())
{
    m_system->SetScreenSize(float(m_width), float(m_height));
    DlgMenuBar::Services bar;
    bar.actions.canCloseAll = [] { return true; };
    bar.actions.postToGameWindow = std::move(services.postToGameWindow);
    // The launcher and the settings are the program's desktop windows: their commands go to its main thread.
    bar.actions.postToApplication = services.postToApplication;
    bar.actions.queueJob = [](std::function<void()> job) { job(); };
    if (auto post = services.postToApplication) {
        bar.actions.openSettings = [post] { post("open-settings"); };
        bar.actions.openLogin = [post] { post("open-login"); };
        // Help pages are web addresses the bar builds (every value percent-encoded).
        bar.actions.shellOpen = [post](const std::string& address) { post("open-url " + address); };
    }
    bar.actions.activeModule = services.activeModule ? services.activeModule : [] { return lyrMenuBar::Module::None; };
    // The window system owns the bar like any window.
    m_menuBar = new DlgMenuBar(m_system.get(), std::move(bar));
    // Script windows minimise to the bar and open their menus where the pointer was.
    m_scriptBar = std::make_unique<GameScriptMenuBar>(*m_menuBar);
    m_menuPosition = std::make_unique<GameScriptMenuPosition>();
}

GameInterfaceLayer::~GameInterfaceLayer()
{
    m_scriptBar.reset();
    m_menuPosition.reset();
    // Windows still open go with the world: closed, then swept.
    std::vector<IElement*> windows;
    for (IElement* child = m_system->FirstChild(); child; child = child->NextSibling())
        windows.push_back(child);
    for (IElement* window : windows)
        window->Close();
    m_system->Update();
}

float GameInterfaceLayer::GetReservedHeight() const
{
    return m_menuBar ? m_menuBar->GetReservedHeight() : 0.0f;
}

void GameInterfaceLayer::SetScreenSize(int32_t width, int32_t height)
{
    m_width = std::max<int32_t>(1, width);
    m_height = std::max<int32_t>(1, height);
    m_system->SetScreenSize(float(m_width), float(m_height));
    m_dirty = true;
}

void GameInterfaceLayer::OnPointer(float x, float y, uint32_t buttons)
{
    // The element tree's bits: each button now, and whether it was down at the last report.
    uint32_t flags = 0;
    if (buttons & kLeftButton)
        flags |= UIMouse::kLeftDown;
    if (m_buttons & kLeftButton)
        flags |= UIMouse::kLeftWasDown;
    if (buttons & kRightButton)
        flags |= UIMouse::kRightDown;
    if (m_buttons & kRightButton)
        flags |= UIMouse::kRightWasDown;
    m_buttons = buttons;
    m_menuPosition->SetPointer(x, y);
    m_system->OnMouseButton(0, x, y, flags);
    m_dirty = true;
}

bool GameInterfaceLayer::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    // Only along the focus path: the tree's shortcuts would take the driver's keys.
    if (!m_system->GetFocusChild())
        return false;
    UIKeyEvent event;
    event.keyCode = key;
    event.down = down;
    event.ctrl = (modifiers & KeyboardMap::kControl) != 0;
    event.alt = (modifiers & KeyboardMap::kAlt) != 0;
    event.shift = (modifiers & KeyboardMap::kShift) != 0;
    const bool taken = m_system->IElement::OnKey(event);
    if (taken)
        m_dirty = true;
    return taken;
}

bool GameInterfaceLayer::OnChar(uint32_t codePoint)
{
    if (!m_system->GetFocusChild())
        return false;
    const bool taken = m_system->IElement::OnChar(codePoint);
    if (taken)
        m_dirty = true;
    return taken;
}

bool GameInterfaceLayer::OnWheel(float notches)
{
    bool taken = m_system->IElement::OnMouseWheel(notches);
    if (!taken)
        if (IElement* focus = m_system->GetFocusChild())
            taken = focus->IsVisible() && focus->OnMouseWheel(notches);
    if (taken)
        m_dirty = true;
    return taken;
}

void GameInterfaceLayer::Update()
{
    const IElement* first = m_system->FirstChild();
    m_system->Update();
    if (m_system->FirstChild() != first)
        m_dirty = true;
}

void GameInterfaceLayer::DrawOver(GameFrame& frame)
{
    drive::DrivePicture& picture = frame.picture;
    const size_t bytes = size_t(m_width) * size_t(m_height) * 3;
    if (picture.width <= 0 || picture.height <= 0 || picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) {
        picture.width = m_width;
        picture.height = m_height;
        picture.rgb.resize(bytes);
        for (size_t i = 0; i < bytes; i += 3) {
            picture.rgb[i] = uint8_t(frame.background >> 16);
            picture.rgb[i + 1] = uint8_t(frame.background >> 8);
            picture.rgb[i + 2] = uint8_t(frame.background);
        }
    }
    // The module's boxes go into the picture first, so the windows stand over them.
    for (const GameBox& box : frame.boxes) {
        const int32_t x0 = std::clamp(box.x0, 0, picture.width), x1 = std::clamp(box.x1, 0, picture.width);
        const int32_t y0 = std::clamp(box.y0, 0, picture.height), y1 = std::clamp(box.y1, 0, picture.height);
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                uint8_t* pixel = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
                pixel[0] = uint8_t(box.rgb >> 16);
                pixel[1] = uint8_t(box.rgb >> 8);
                pixel[2] = uint8_t(box.rgb);
            }
    }
    frame.boxes.clear();
    DrawTarget2DImage target(picture.rgb.data(), picture.width, picture.height);
    m_display->Begin(0, 0, picture.width, picture.height, &target);
    m_system->SetDisplay(m_display.get());
    m_system->Draw();
    m_system->SetDisplay(nullptr);
    // The atlas is given back before the target goes, whatever mode the last element left.
    m_display->SetTextureMode(true);
    TTFontTexture::Get().Unbind(&target);
    m_display->End();
    m_dirty = false;
}

} // namespace game
