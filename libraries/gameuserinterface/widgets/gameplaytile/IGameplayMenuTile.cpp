/*
 * Draws a menu tile that moves and fades toward a goal one step per drawn frame. SetTarget only
 * records the goal, except that the first one also places the rectangle; Draw then calls Glide,
 * which changes the current values and has LayOut carry them to the browser and the two frame
 * images. Mouse input is offered to the pane first and, where the pane leaves it, to the content
 * element. Click mode cuts that path short and turns a release into a message for the parent.
 */
#include "IGameplayMenuTile.h"

#include "browser/IBrowser.h"
#include "droplist/IDropList.h"
#include "static/IStatic.h"

#include "bus/NuMessageData.h"
#include "draw/DisplayInterface.h"

namespace igameplaymenutile {

const Zel::PString& BrowserClick()
{
    static const Zel::PString name("browser-click");
    return name;
}

} // namespace igameplaymenutile

IGameplayMenuTile::IGameplayMenuTile() : m_browser(new IBrowser()), m_frame(new IStatic()), m_frame2(new IStatic())
{
    for (IStatic* frame : {m_frame, m_frame2}) {
        frame->SetAssetImage(kFrameSkin);
        frame->SetClickThrough(true);
    }
    m_frame->SetSkinImageIndex(0);
    m_frame2->SetSkinImageIndex(1);
    for (float& c : m_browser->background)
        c = 1.0f;
    IElement::AttachChild(this, m_frame2);
    IElement::AttachChild(this, m_browser);
    IElement::AttachChild(this, m_frame);
}

IGameplayMenuTile::~IGameplayMenuTile()
{
    // The tile deletes its three children itself, unhooking first those still attached to it. The
    // content element is not among them: its owner must clear it with SetContent(nullptr) before
    // destroying it.
    for (IElement* child : {static_cast<IElement*>(m_frame2), static_cast<IElement*>(m_browser),
                            static_cast<IElement*>(m_frame)}) {
        if (child->GetParent() == this)
            child->DetachFromParent();
        delete child;
    }
}

void IGameplayMenuTile::SetTarget(float opacity, float frameOpacity, const IRect2& rect, float duration)
{
    // Repeating the same goal must not restart a running glide, so it counts only when it would
    // finish sooner. With 0.27 remaining, a repeat with 0.3 is ignored and one with 0.1 is taken.
    if (m_placed && m_targetOpacity == opacity && m_targetFrameOpacity == frameOpacity &&
        m_targetRect.SameEdges(rect) && duration >= m_remaining)
        return;
    m_targetOpacity = opacity;
    m_targetFrameOpacity = frameOpacity;
    m_targetRect = rect;
    m_remaining = duration;
    // The first rectangle is taken at once, so the tile does not slide in from its default
    // position. The opacities are left alone and still fade in from 0.
    if (!m_placed) {
        m_placed = true;
        left = rect.left;
        top = rect.top;
        right = rect.right;
        bottom = rect.bottom;
        LayOut();
    }
}

IBrowser* IGameplayMenuTile::SetContent(IElement* content)
{
    m_content = content;
    SetClickThrough(content != nullptr);
    m_browser->SetClickThrough(content != nullptr);
    return m_browser;
}

void IGameplayMenuTile::OnScreenResize()
{
    if (m_browser->liveHandler)
        m_browser->liveHandler->OnResize();
}

void IGameplayMenuTile::LayOut()
{
    // The inset follows the current frame opacity, not its target, so the browser shrinks on the
    // first step that makes the frame visible. Edges 10 and 110 then become 15 and 105.
    const float inset = m_frameOpacity > 0.0f ? 5.0f : 0.0f;
    m_browser->left = left + inset;
    m_browser->top = top + inset;
    m_browser->right = right - inset;
    m_browser->bottom = bottom - inset;
    for (IStatic* frame : {m_frame, m_frame2}) {
        frame->left = left;
        frame->top = top;
        frame->right = right;
        frame->bottom = bottom;
    }
}

void IGameplayMenuTile::Glide()
{
    if (SameEdges(m_targetRect) && m_opacity == m_targetOpacity && m_frameOpacity == m_targetFrameOpacity)
        return;
    // The last step assigns the targets exactly, because the test above compares floats for
    // equality and blending might never meet it. It also keeps a zero duration out of the division
    // below.
    if (m_remaining <= kStep) {
        m_remaining = 0.0f;
        left = m_targetRect.left;
        top = m_targetRect.top;
        right = m_targetRect.right;
        bottom = m_targetRect.bottom;
        m_opacity = m_targetOpacity;
        m_frameOpacity = m_targetFrameOpacity;
    } else {
        // The weight is this step's share of the time left, which makes the motion linear. From 0
        // to 1 with 0.3 left, w is 0.1 and gives 0.1; with 0.27 left, w is 0.111 and gives 0.2.
        const float w = kStep / m_remaining;
        m_remaining -= kStep;
        auto blend = [w](float& value, float target) { value = value * (1.0f - w) + target * w; };
        blend(left, m_targetRect.left);
        blend(top, m_targetRect.top);
        blend(right, m_targetRect.right);
        blend(bottom, m_targetRect.bottom);
        blend(m_opacity, m_targetOpacity);
        blend(m_frameOpacity, m_targetFrameOpacity);
    }
    LayOut();
}

void IGameplayMenuTile::Draw(DisplayInterface& display)
{
    Glide();
    // Tested after Glide, since a fully transparent tile has to keep stepping in order to fade in.
    if (m_opacity <= 0.0f)
        return;
    for (IStatic* frame : {m_frame, m_frame2}) {
        frame->SetImageColour(1.0f, 1.0f, 1.0f, m_frameOpacity);
        frame->SetVisible(m_frameOpacity > 0.0f);
    }
    display.PushState();
    display.MultiplyOpacity(m_opacity);
    IScrollablePane::Draw(display);
    display.PopState();
}

bool IGameplayMenuTile::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (m_clickMode)
        return true;
    // Without content the button counts as handled even when the pane declined it.
    if (IScrollablePane::OnMouseButton(pointer, point, flags) || !m_content)
        return true;
    if ((flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) && GetFocusChild())
        IElement::DropFocus(GetFocusChild());
    const UIPoint scaled{m_content->Width() * point.x, m_content->Height() * point.y};
    return m_content->OnMouseButton(pointer, scaled, flags);
}

void IGameplayMenuTile::OnPointerDown(uint64_t pointer)
{
    if (m_clickMode)
        return;
    IScrollablePane::OnPointerDown(pointer);
    if (m_content)
        m_content->OnPointerDown(pointer);
}

void IGameplayMenuTile::OnPointerUp(uint64_t pointer)
{
    // The pane and the content hear nothing of this release; the message goes through
    // HandleMessage, and so to the parent.
    if (m_clickMode) {
        NuMessageData click(igameplaymenutile::BrowserClick(), this);
        HandleMessage(click);
        return;
    }
    // The content hears a release before the pane does, the reverse of the order used for a press.
    if (m_content)
        m_content->OnPointerUp(pointer);
    IScrollablePane::OnPointerUp(pointer);
}

bool IGameplayMenuTile::OnMouseWheel(float amount)
{
    if (IScrollablePane::OnMouseWheel(amount))
        return true;
    return m_content ? m_content->OnMouseWheel(amount) : false;
}

void IGameplayMenuTile::OnChildEvent(IElement* source, int32_t code)
{
    if (m_content && code == UIEvent::kClicked)
        if (auto* list = dynamic_cast<IDropList*>(source))
            list->TakeFocus();
    IScrollablePane::OnChildEvent(source, code);
}

int IGameplayMenuTile::HandleMessage(NuMessageData& message)
{
    // The cast gives null both for a tile without a parent and for a parent that takes no
    // messages; the base class then handles the message.
    if (auto* parent = dynamic_cast<NuMessageRecipient*>(GetParent()))
        return parent->HandleMessage(message);
    return NuMessageRecipient::HandleMessage(message);
}
