#include "tree/UIElement.h"

UIElement::UIElement() = default;

UIElement::~UIElement()
{
    if (m_parent)
        Unlink();
    // Children left behind by a destruction without Close lose their parent.
    for (UIElement* c = m_firstChild; c;) {
        UIElement* next = c->m_next;
        c->m_parent = nullptr;
        c->m_previous = c->m_next = nullptr;
        c = next;
    }
}

CXMessageTarget* UIElement::FindHandler(CXResult&, const CXMessage&)
{
    return m_parent;
}

CXString UIElement::GetName() const
{
    return m_name;
}

void UIElement::Open()
{
    m_open = true;
    CreateNative();
}

void UIElement::Close()
{
    while (UIElement* child = m_firstChild) {
        child->Close();
        // A child whose Close left it linked is unlinked here, so this ends.
        if (m_firstChild == child)
            child->Unlink();
    }
    DestroyNative();
    RemoveFromParent();
    delete this;
}

void UIElement::Unlink()
{
    UIElement* parent = m_parent;
    if (!parent)
        return;
    if (m_previous)
        m_previous->m_next = m_next;
    else
        parent->m_firstChild = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else
        parent->m_lastChild = m_previous;
    m_previous = m_next = nullptr;
    m_parent = nullptr;
}

void UIElement::InsertChild(UIElement* child, UIElement* before)
{
    if (!child)
        return;
    for (const UIElement* a = this; a; a = a->m_parent) {
        if (a == child)
            return;
    }
    if (before && before->m_parent != this)
        before = nullptr;
    if (child->m_parent)
        child->RemoveFromParent();
    child->m_parent = this;
    if (before) {
        child->m_next = before;
        child->m_previous = before->m_previous;
        if (before->m_previous)
            before->m_previous->m_next = child;
        else
            m_firstChild = child;
        before->m_previous = child;
    } else {
        child->m_previous = m_lastChild;
        child->m_next = nullptr;
        if (m_lastChild)
            m_lastChild->m_next = child;
        else
            m_firstChild = child;
        m_lastChild = child;
    }
    child->UpdateLayout();
    ChildrenChanged();
    if (child->IsShown())
        child->AncestorVisibilityChanged(true);
}

void UIElement::AddChild(UIElement* child)
{
    InsertChild(child, m_firstChild);
}

void UIElement::RemoveFromParent()
{
    UIElement* parent = m_parent;
    if (!parent)
        return;
    const bool wasShown = IsShown();
    Unlink();
    parent->ChildrenChanged();
    if (wasShown)
        AncestorVisibilityChanged(false);
}

void UIElement::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    const bool wasShown = m_visible && IsShown();
    m_visible = visible;
    const bool isShown = m_visible && IsShown();
    if (wasShown || isShown)
        AncestorVisibilityChanged(visible);
}

bool UIElement::IsShown() const
{
    return m_visible && m_parent && m_parent->IsShown();
}

bool UIElement::IsActive() const
{
    return true;
}

void UIElement::SetAnchors(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t horizontalMode,
                           int32_t verticalMode)
{
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_horizontalMode = horizontalMode;
    m_verticalMode = verticalMode;
    UpdateLayout();
}

void UIElement::GetAnchors(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    left = m_left;
    top = m_top;
    right = m_right;
    bottom = m_bottom;
}

CageRect UIElement::GetFrame() const
{
    return CageRect{m_x, m_y, m_x + m_width, m_y + m_height, false};
}

int32_t UIElement::GetWidth() const
{
    return m_width;
}

int32_t UIElement::GetHeight() const
{
    return m_height;
}

void UIElement::FrameChanged()
{
    for (UIElement* c = m_firstChild; c; c = c->m_next) {
        if (c->m_horizontalMode == 0 && c->m_verticalMode == 0)
            continue;
        const CageRect before = c->GetFrame();
        c->ApplyLayout();
        if (!before.SameAs(c->GetFrame()) && c->m_open)
            c->FrameChanged();
    }
    if (m_parent)
        m_parent->ChildLayoutChanged();
}

void UIElement::GetMinSize(int32_t& width, int32_t& height) const
{
    width = m_minWidth;
    height = m_minHeight;
}

void UIElement::GetPreferredSize(int32_t& width, int32_t& height)
{
    width = m_width;
    height = m_height;
}

void UIElement::SetText(const CXString& text)
{
    m_text = text;
}

void UIElement::InvalidateRegion(const CageRegion&) {}
void UIElement::InvalidateRect(const CageRect&) {}
void UIElement::Invalidate() {}
void UIElement::Focus() {}

bool UIElement::HasFocus() const
{
    return false;
}

CagePoint UIElement::GetContentOrigin() const
{
    return CagePoint{};
}

void UIElement::RevealRect(const CageRect& rect)
{
    if (!m_parent)
        return;
    const CagePoint origin = GetContentOrigin();
    m_parent->RevealRect(rect.Offset(m_x + origin.x, m_y + origin.y));
}

void UIElement::CreateNative() {}
void UIElement::DestroyNative() {}

void UIElement::ApplyLayout()
{
    int32_t x = m_left;
    int32_t width = m_right - m_left;
    int32_t y = m_top;
    int32_t height = m_bottom - m_top;
    if (m_parent) {
        const int32_t parentWidth = m_parent->GetWidth();
        const int32_t parentHeight = m_parent->GetHeight();
        if (m_horizontalMode == 1)
            x += parentWidth;
        else if (m_horizontalMode == 2)
            width += parentWidth;
        if (m_verticalMode == 1)
            y += parentHeight;
        else if (m_verticalMode == 2)
            height += parentHeight;
    }
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    GetMinSize(minWidth, minHeight);
    width = width < minWidth ? minWidth : width;
    height = height < minHeight ? minHeight : height;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    auto required = [](int32_t mode, int32_t low, int32_t high, int32_t size, int32_t minimum) {
        if (mode == 1)
            return size - high;
        if (mode == 2)
            return minimum + low - high;
        return low + size;
    };
    m_requiredWidth = required(m_horizontalMode, m_left, m_right, width, minWidth);
    m_requiredHeight = required(m_verticalMode, m_top, m_bottom, height, minHeight);
}

void UIElement::ChildrenChanged() {}
void UIElement::ChildLayoutChanged() {}

void UIElement::AncestorVisibilityChanged(bool visible)
{
    for (UIElement* c = m_firstChild; c; c = c->m_next) {
        if (c->m_visible)
            c->AncestorVisibilityChanged(visible);
    }
}

void UIElement::UpdateLayout()
{
    const CageRect before = GetFrame();
    ApplyLayout();
    if (!before.SameAs(GetFrame()) && m_open)
        FrameChanged();
}

void UIElement::SetSize(int32_t width, int32_t height)
{
    SetAnchors(m_x, m_y, m_x + width, m_y + height, m_horizontalMode, m_verticalMode);
}

void UIElement::MoveTo(int32_t x, int32_t y)
{
    const int32_t dx = x - m_x;
    const int32_t dy = y - m_y;
    m_x = x;
    m_y = y;
    m_left += dx;
    m_right += dx;
    m_top += dy;
    m_bottom += dy;
}

void UIElement::GetRequiredParentSize(int32_t& width, int32_t& height) const
{
    width = m_requiredWidth;
    height = m_requiredHeight;
}

CagePoint UIElement::LocalToAncestor(CagePoint point, const UIElement* ancestor) const
{
    for (const UIElement* e = this; e && e != ancestor; e = e->m_parent) {
        if (!e->m_parent && !ancestor)
            break;
        const CagePoint origin = e->GetContentOrigin();
        point.x += e->m_x + origin.x;
        point.y += e->m_y + origin.y;
    }
    return point;
}

void UIElement::SuppressNotifications(int32_t delta)
{
    m_suppression += delta;
    if (m_suppression < 0)
        m_suppression = 0;
}

CXResult UIElement::RaiseMessage(const CXMessage& message)
{
    CXResult result = CXResultNotHandled;
    HandleMessage(result, message);
    return result;
}

CXResult UIElement::RaiseMessage(const char* name)
{
    return RaiseMessage(CXMessage(name, this));
}
