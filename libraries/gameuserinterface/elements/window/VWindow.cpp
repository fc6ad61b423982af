/*
 * Places a window's content in a client space whose origin is the window's top-left corner:
 * pointer positions are shifted into it before the base element sees them, and drawing is moved by
 * the same offset. Keys go to the content first, then to the window's own handlers. A window and
 * its module list point at each other, so joining, leaving and destroying either one must keep
 * both ends in step. A resize is held within the stored limits before the layout is redone.
 */
#include "window/VWindow.h"

#include "element/UIWindowSystem.h"

#include <algorithm>

VWindow::VWindow(UIWindowSystem* system)
{
    SetCanTakeFocus(true);
    // The window is its content's window; content reaches the window system through it.
    SetWindow(this);
    if (system)
        IElement::AttachChild(system, this);
}

VWindow::~VWindow()
{
    // Leaves the list so that it keeps no pointer to a destroyed window.
    SetModuleList(this, nullptr);
}

void VWindow::SetModuleList(VWindow* window, VWindowList* list)
{
    // Setting the same list again ends here, so a window is not entered twice.
    if (!window || window->m_moduleList == list)
        return;
    if (VWindowList* old = window->m_moduleList) {
        auto& windows = old->m_windows;
        windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    }
    window->m_moduleList = list;
    if (list)
        list->m_windows.push_back(window);
}

bool VWindow::HitTest(UIPoint point) const
{
    return (!m_moduleList || m_moduleList->IsActive()) && IElement::HitTest(point);
}

VWindowList::~VWindowList()
{
    // Clears the back pointers directly; SetModuleList would erase from the vector while this loop
    // walks it.
    for (VWindow* window : m_windows)
        window->m_moduleList = nullptr;
}

bool VWindowList::Contains(const VWindow* window) const
{
    return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

UIPoint VWindow::ToScreenFromChild(UIPoint point) const { return UIPoint{point.x + left, point.y + top}; }

UIPoint VWindow::FromScreenToChild(UIPoint point) const { return ToClient(point); }

void VWindow::Draw(DisplayInterface& display)
{
    // The clip rectangle is in the parent's coordinates, so it is set before the origin moves.
    display.ClipToRect(left, top, right, bottom);
    display.Translate(left, top);
    IElement::Draw(display);
}

bool VWindow::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    return IElement::OnMouseButton(pointer, ToClient(point), flags);
}

bool VWindow::OnMouseMove(UIPoint point, uint32_t buttons) { return IElement::OnMouseMove(ToClient(point), buttons); }

Zel::PString VWindow::GetHelpTextAt(UIPoint point) const { return IElement::GetHelpTextAt(ToClient(point)); }

bool VWindow::OnKey(const UIKeyEvent& key)
{
    if (IElement::OnKey(key))
        return true;
    if (!key.down)
        return false;
    // Handlers for the same key run in the order they were added until one answers 0.
    for (auto& handler : m_keyHandlers)
        if (handler.first == key.keyCode && handler.second && handler.second() == 0)
            return true;
    return false;
}

void VWindow::Activate(bool takeFocus)
{
    IElement* parent = GetParent();
    if (!takeFocus && parent) {
        IElement* active = parent->GetFocusChild();
        if (active && active != this && active->IsModal())
            return;
    }
    BringToFront();
    if (takeFocus)
        TakeFocus();
}

void VWindow::SetTitle(const std::string& title)
{
    m_title = title;
    UpdateTitle();
}

void VWindow::AddKeyHandler(int32_t keyCode, KeyHandler handler)
{
    m_keyHandlers.emplace_back(keyCode, std::move(handler));
}

void VWindow::SetSizeLimits(float minWidth, float minHeight, float maxWidth, float maxHeight)
{
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    // A maximum below the minimum is raised to it, since std::clamp needs an ordered range.
    m_maxWidth = std::max(maxWidth, minWidth);
    m_maxHeight = std::max(maxHeight, minHeight);
}

void VWindow::GetSizeLimits(float& minW, float& minH, float& maxW, float& maxH) const
{
    minW = m_minWidth;
    minH = m_minHeight;
    maxW = m_maxWidth;
    maxH = m_maxHeight;
}

void VWindow::ResizeWithinLimits(float width, float height)
{
    width = std::clamp(width, m_minWidth, m_maxWidth);
    height = std::clamp(height, m_minHeight, m_maxHeight);
    // With a ratio the height passed in is replaced: width 800 at ratio 1.6 gives 500. The height
    // limits still win over the ratio.
    if (m_aspect > 0.0f)
        height = std::clamp(width / m_aspect, m_minHeight, m_maxHeight);
    right = left + width;
    bottom = top + height;
    UpdateLayout();
}

void VWindow::SetOverlayButtons(int32_t leftKind, int32_t rightKind)
{
    m_overlayLeft = leftKind;
    m_overlayRight = rightKind;
}
