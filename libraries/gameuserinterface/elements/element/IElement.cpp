/*
 * Implements the element tree that the interface is built from: child order, layout, drawing,
 * pointer routing, focus, help mode and skins. Children form a linked list from bottom to top;
 * drawing walks it forwards, and hit tests walk it backwards so that the topmost child comes
 * first. Each element remembers just its own next step, in m_routes for pointers, m_hoverChild for
 * the mouse and m_focusChild for keys, and events follow these links down the tree. Removing a
 * child has to clear all three, which RemoveChild does. Child events and coordinate conversions
 * travel the other way, up through m_parent.
 */
#include "element/IElement.h"

#include "element/ElementProperties.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "sounds/InterfaceSounds.h"

#include "clock/AppClock.h"
#include "system/CXShell.h"
#include "system/VoskLog.h"
#include "text/CXString.h"
#include "ui/TextureGroup.h"

#include <cmath>
#include <string>

std::atomic<int64_t> IElement::s_liveCount{0};

namespace IElementDetail {

// Atomic because it is shared by the whole process; callers load it when they need it, and null
// means that asset images stay empty.
std::atomic<IElement::AssetImageResolver> g_resolver{nullptr};

// Gives the sound event's name for an event code, or null for codes that make no sound.
const char* SoundEventOf(int32_t code)
{
    switch (code) {
    case UIEvent::kDoubleClick:
        return "doubleclick";
    case UIEvent::kMouseEnter:
        return "mouseenter";
    case UIEvent::kMouseLeave:
        return "mouseleave";
    case UIEvent::kMouseDown:
        return "mousedown";
    case UIEvent::kMouseUp:
        return "mouseup";
    case UIEvent::kDragBegin:
        return "dragbegin";
    case UIEvent::kDragAccepted:
        return "dragaccepted";
    case UIEvent::kDragRejected:
        return "dragrejected";
    default:
        return nullptr;
    }
}

// Help texts go into a query: every byte but the unreserved ones is escaped.
float Trunc(float value) { return float(std::trunc(value)); }

} // namespace IElementDetail

IElement::IElement() : m_skin(std::make_unique<TextureGroup>(CXString("TextureGroup IElement::m_skin"), nullptr))
{
    s_liveCount.fetch_add(1);
}

IElement::~IElement()
{
    // Children are detached, not deleted. RemoveChild unlinks the first child, so the loop moves
    // on to the next, and clearing m_parent keeps a surviving child from pointing at a destroyed
    // element.
    while (IElement* child = m_firstChild) {
        RemoveChild(child);
        if (child->m_listOwner == this)
            Unlink(child);
        child->m_parent = nullptr;
        // A child that shared this element's window loses it with its whole subtree; one with
        // another window keeps that.
        if (child->m_window && child->m_window == m_window)
            child->SetWindow(nullptr);
    }
    if (m_parent) {
        m_parent->RemoveChild(this);
        m_parent = nullptr;
    }
    m_drag.reset();
    s_liveCount.fetch_sub(1);
}

int64_t IElement::GetLiveCount() { return s_liveCount.load(); }

void IElement::SetAssetImageResolver(AssetImageResolver resolver) { IElementDetail::g_resolver.store(resolver); }

void IElement::LoadAssetImage(const KUID& kuid, TextureGroup& into)
{
    into.Clear();
    if (kuid.IsNull() || !IElementDetail::g_resolver.load())
        return;
    // The resolver can fill nothing but an element's skin, so a temporary element receives the
    // images and its entries are then handed on. It counts in GetLiveCount while it exists.
    IElement holder;
    holder.SetAssetImage(kuid);
    const TextureGroup& skin = holder.GetSkin();
    for (uint32_t i = 0; i < skin.GetEntryCount(); ++i)
        into.SetEntry(int32_t(i), skin.GetEntry(int32_t(i), false));
}

// ---- the child list --------------------------------------------------------

void IElement::LinkAtBottom(IElement* child)
{
    // m_listOwner records whose list the links belong to. It is separate from m_parent, which
    // these link methods leave alone.
    child->m_listOwner = this;
    child->m_previous = nullptr;
    child->m_next = m_firstChild;
    if (m_firstChild)
        m_firstChild->m_previous = child;
    else
        m_lastChild = child;
    m_firstChild = child;
}

// Expects child to be unlinked and below to be in this list; neither is checked.
void IElement::LinkAbove(IElement* child, IElement* below)
{
    child->m_listOwner = this;
    child->m_previous = below;
    child->m_next = below->m_next;
    if (below->m_next)
        below->m_next->m_previous = child;
    else
        m_lastChild = child;
    below->m_next = child;
}

void IElement::LinkBelow(IElement* child, IElement* above)
{
    child->m_listOwner = this;
    child->m_next = above;
    child->m_previous = above->m_previous;
    if (above->m_previous)
        above->m_previous->m_next = child;
    else
        m_firstChild = child;
    above->m_previous = child;
}

void IElement::Unlink(IElement* child)
{
    // An element that is not in this list is left alone, so a second Unlink does no harm.
    if (child->m_listOwner != this)
        return;
    if (child->m_previous)
        child->m_previous->m_next = child->m_next;
    else
        m_firstChild = child->m_next;
    if (child->m_next)
        child->m_next->m_previous = child->m_previous;
    else
        m_lastChild = child->m_previous;
    child->m_previous = child->m_next = nullptr;
    child->m_listOwner = nullptr;
}

uint32_t IElement::GetChildCount() const
{
    uint32_t n = 0;
    for (IElement* c = m_firstChild; c; c = c->m_next)
        ++n;
    return n;
}

// Takes only a child without a parent, so moving an element means detaching it first. A child that
// is already in a list keeps its place there; others go in at the bottom.
void IElement::AttachChild(IElement* parent, IElement* child)
{
    if (!parent || !child || child == parent || child->m_parent)
        return;
    if (!child->m_listOwner)
        parent->LinkAtBottom(child);
    child->m_parent = parent;
    if (parent->m_window)
        child->SetWindow(parent->m_window);
    child->UpdateLayout();
}

void IElement::AttachTo(IElement* parent) { AttachChild(parent, this); }

// Takes the child out of the list and clears the links that lead to it, but leaves the child's
// m_parent and window to the caller.
void IElement::RemoveChild(IElement* child)
{
    if (!child)
        return;
    // The route itself stays with its down flag and merely loses its target, so lookups for that
    // pointer now find null.
    for (auto& route : m_routes)
        if (route.second.target == child)
            route.second.target = nullptr;
    if (m_hoverChild == child)
        m_hoverChild = nullptr;
    if (m_focusChild == child) {
        // Cleared before the call, so a handler that looks at the focus no longer finds this
        // child.
        m_focusChild = nullptr;
        child->OnFocusLost();
    }
    Unlink(child);
}

void IElement::DetachFromParent()
{
    IElement* parent = m_parent;
    if (!parent)
        return;
    parent->RemoveChild(this);
    // The window comparison below needs the old parent, which is why it was copied to a local
    // first.
    m_parent = nullptr;
    if (m_window && parent->m_window == m_window)
        SetWindow(nullptr);
}

// Unlike DetachFromParent this takes the parent from the caller, which may differ from m_parent,
// and does nothing while the element has no window system.
void IElement::RemoveFromParent(IElement* parent)
{
    if (!parent || !GetWindowSystem())
        return;
    parent->RemoveChild(this);
    if (m_parent == parent)
        m_parent = nullptr;
    if (m_window && parent->m_window == m_window)
        SetWindow(nullptr);
}

// Hides at once and leaves the rest to the window system's queue; without a window system the
// element is just hidden.
void IElement::Close()
{
    SetVisible(false);
    if (UIWindowSystem* system = GetWindowSystem())
        system->QueueClose(this);
}

UIWindowSystem* IElement::GetWindowSystem() const
{
    // An element that is its own window must go on through its parent, since asking m_window would
    // call this again without end.
    if (m_window && m_window != this)
        return m_window->GetWindowSystem();
    if (m_parent)
        return m_parent->GetWindowSystem();
    return nullptr;
}

void IElement::SetWindow(IElement* window)
{
    // Equal windows end the recursion, so a subtree is entered only from an element whose window
    // really changes.
    if (m_window == window)
        return;
    m_window = window;
    for (IElement* c = m_firstChild; c; c = c->m_next)
        c->SetWindow(window);
}

// ---- z order and geometry ----------------------------------------------------

void IElement::BringToFront()
{
    IElement* parent = m_parent;
    if (!parent || m_listOwner != parent)
        return;
    // Unlinked first, so that the search below meets siblings only.
    parent->Unlink(this);
    // Finds the topmost sibling whose level is not higher. With levels 0 (this element), 0 and 5
    // from the bottom, it lands above the other 0 and stays under the 5.
    for (IElement* s = parent->m_lastChild; s; s = s->m_previous) {
        if (s->m_zLevel <= m_zLevel) {
            parent->LinkAbove(this, s);
            return;
        }
    }
    parent->LinkAtBottom(this);
}

void IElement::SendToBack()
{
    IElement* parent = m_parent;
    if (!parent || m_listOwner != parent)
        return;
    parent->Unlink(this);
    // The mirror of BringToFront: it goes under the lowest sibling of the same or a higher level.
    // If all siblings have lower levels, it goes above the last of them.
    for (IElement* s = parent->m_firstChild; s; s = s->m_next) {
        if (s->m_zLevel >= m_zLevel) {
            parent->LinkBelow(this, s);
            return;
        }
    }
    if (parent->m_lastChild)
        parent->LinkAbove(this, parent->m_lastChild);
    else
        parent->LinkAtBottom(this);
}

// Edges are kept in the same coordinates throughout the tree, so moving an element has to move its
// descendants by the same amount. Fractions are cut towards zero: 2.9 moves by 2, and -0.7 does
// not move at all.
void IElement::MoveBy(float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return;
    const float ix = IElementDetail::Trunc(dx);
    const float iy = IElementDetail::Trunc(dy);
    left += ix;
    right += ix;
    top += iy;
    bottom += iy;
    for (IElement* c = m_firstChild; c; c = c->m_next)
        c->MoveBy(dx, dy);
}

// Changes the right and bottom edges alone; the children follow at the next UpdateLayout.
void IElement::SetSize(float width, float height)
{
    right = left + IElementDetail::Trunc(width);
    bottom = top + IElementDetail::Trunc(height);
}

void IElement::ResizeBy(float dw, float dh)
{
    right += IElementDetail::Trunc(dw);
    bottom += IElementDetail::Trunc(dh);
}

void IElement::MoveTo(float x, float y) { MoveBy(x - left, y - top); }

// Each flag tells whether that edge follows the parent's growth in UpdateLayout. Right alone
// stretches the element, while left and right together slide it at a constant width.
void IElement::SetAnchors(bool moveLeft, bool moveRight, bool moveTop, bool moveBottom)
{
    m_moveLeft = moveLeft;
    m_moveRight = moveRight;
    m_moveTop = moveTop;
    m_moveBottom = moveBottom;
}

// Passes the change in size since the last layout on to the children's anchored edges. If the
// parent grows from 100 to 130 wide, dw is 30, and a child that moves only its right edge becomes
// 30 wider.
void IElement::UpdateLayout()
{
    // Unchanged edges stop the walk here. A child whose own edges changed is caught later, as its
    // Draw begins with UpdateLayout.
    if (SameEdges(m_lastLayout))
        return;
    const IRect2 initial;
    float dw = 0.0f;
    float dh = 0.0f;
    // At the first layout there is no earlier size to compare with, so the children keep the
    // places they were given instead of moving by the whole width.
    if (!m_lastLayout.SameEdges(initial)) {
        dw = Width() - m_lastLayout.Width();
        dh = Height() - m_lastLayout.Height();
    }
    m_lastLayout.left = left;
    m_lastLayout.top = top;
    m_lastLayout.right = right;
    m_lastLayout.bottom = bottom;
    for (IElement* c = m_firstChild; c; c = c->m_next) {
        if (c->m_moveLeft)
            c->left += dw;
        if (c->m_moveRight)
            c->right += dw;
        if (c->m_moveTop)
            c->top += dh;
        if (c->m_moveBottom)
            c->bottom += dh;
        c->UpdateLayout();
    }
    OnResized();
}

UIPoint IElement::ToScreen(UIPoint point) const { return m_parent ? m_parent->ToScreenFromChild(point) : point; }

UIPoint IElement::ToScreenFromChild(UIPoint point) const
{
    return m_parent ? m_parent->ToScreenFromChild(point) : point;
}

UIPoint IElement::FromScreen(UIPoint point) const { return m_parent ? m_parent->FromScreenToChild(point) : point; }

UIPoint IElement::FromScreenToChild(UIPoint point) const
{
    return m_parent ? m_parent->FromScreenToChild(point) : point;
}

// ---- drawing ------------------------------------------------------------------

void IElement::Draw(DisplayInterface& display)
{
    // Layout comes first so that the children are drawn at their current edges. Walking from the
    // bottom lets later children paint over earlier ones, and the push and pop keep one child's
    // display state from reaching the next.
    UpdateLayout();
    for (IElement* c = m_firstChild; c; c = c->m_next) {
        if (!c->m_visible)
            continue;
        display.PushState();
        c->Draw(display);
        display.PopState();
    }
}

// ---- pointers -------------------------------------------------------------------

bool IElement::IsRoutingFrozen() const { return m_captureStamp == AppClock::Get(); }

IElement* IElement::FindPointerTarget(uint64_t pointer) const
{
    auto it = m_routes.find(pointer);
    return it == m_routes.end() ? nullptr : it->second.target;
}

bool IElement::IsPointerDown(uint64_t pointer) const
{
    auto it = m_routes.find(pointer);
    return it != m_routes.end() && it->second.down;
}

// Directs a pointer to a direct child, or to nobody when child is null. While routing is frozen by
// CapturePointers, an attempt to change the target is ignored.
void IElement::CapturePointer(uint64_t pointer, IElement* child)
{
    IElement* current = FindPointerTarget(pointer);
    if (child == current)
        return;
    if (child && child->m_parent != this)
        return;
    if (IsRoutingFrozen())
        return;
    if (current) {
        // The old target gets its release while the route still leads to it, so it is not left
        // believing that the button is down.
        if (IsPointerDown(pointer))
            OnPointerUp(pointer);
        current->ReleasePointer(pointer);
    }
    // A null child is stored too, so the pointer keeps an entry, with no target and not down.
    m_routes[pointer] = Route{false, child};
    if (child)
        child->OnPointerCaptured(pointer);
}

void IElement::OnPointerCaptured(uint64_t) {}

void IElement::ReleasePointer(uint64_t pointer)
{
    auto it = m_routes.find(pointer);
    if (it == m_routes.end())
        return;
    IElement* target = it->second.target;
    if (target)
        target->ReleasePointer(pointer);
    // Erased by key because the target's handler may have changed the map since the look-up.
    m_routes.erase(pointer);
}

void IElement::OnPointerDown(uint64_t pointer)
{
    auto it = m_routes.find(pointer);
    if (it == m_routes.end() || !it->second.target)
        return;
    // The press is recorded even while routing is frozen; only the change of focus is held back.
    it->second.down = true;
    if (IsRoutingFrozen())
        return;
    IElement* target = it->second.target;
    if (target->CanTakeFocus())
        target->TakeFocus();
    // Pressing something that did not become the focus child takes the focus away from whatever
    // had it.
    if (target->GetFocusTarget() != m_focusChild)
        DropFocus(this);
}

void IElement::OnPointerUp(uint64_t pointer)
{
    auto it = m_routes.find(pointer);
    if (it == m_routes.end() || !it->second.down)
        return;
    if (IElement* target = it->second.target)
        target->OnPointerUp(pointer);
    // The target's handler may have dropped the route.
    it = m_routes.find(pointer);
    if (it != m_routes.end())
        it->second.down = false;
}

// Gives the existing pointer routes to one element, from its own level up to the root. At each
// level other targets are released and the routes turned towards the path, then marked as down.
void IElement::CapturePointers(IElement* element)
{
    if (!element)
        return;
    // Read once so that the whole path carries the same stamp. IsRoutingFrozen holds for as long
    // as the clock still returns this value.
    const double now = AppClock::Get();
    for (IElement* e = element; e; e = e->m_parent) {
        e->m_captureStamp = now;
        for (auto& route : e->m_routes)
            route.second.down = true;
        IElement* parent = e->m_parent;
        if (!parent)
            break;
        parent->m_captureStamp = now;
        for (auto& route : parent->m_routes) {
            // The other targets must release the pointer before the route is overwritten, as
            // afterwards nothing here leads to them.
            if (route.second.target != e && route.second.target)
                route.second.target->ReleasePointer(route.first);
            route.second.target = e;
        }
    }
}

bool IElement::OnMouseWheel(float delta)
{
    // The wheel follows the route of pointer 0.
    IElement* target = FindPointerTarget(0);
    return target ? target->OnMouseWheel(delta) : false;
}

void IElement::OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags)
{
    if (IElement* target = FindPointerTarget(pointer))
        target->OnDrag(pointer, delta, flags);
}

uint32_t IElement::ToOutside(uint32_t flags)
{
    // Moves the low four bits up by kOutsideShift and clears them below, so an input of 0x5 leaves
    // the low bits at 0 and carries 0x5 in the shifted place.
    return (flags & ~0xFu) | ((flags & 0xFu) << UIMouse::kOutsideShift) | UIMouse::kOutsideMoved;
}

bool IElement::ModalAbove(const IElement* target) const
{
    // Looks from the top down and stops at the target, so modal children beneath it do not count.
    for (IElement* c = m_lastChild; c && c != target; c = c->m_previous)
        if (c->m_modal)
            return true;
    return false;
}

// Returns true when the event is used up. With a button already held, the event follows the
// pointer's route and is not hit-tested, so a drag stays with its element outside its edges.
// Otherwise the visible children are tried from the top, and a modal child that was missed makes
// those below it see an outside click.
bool IElement::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (HandleHelpMode(point, flags))
        return true;
    if (flags & UIMouse::kAnyDownBefore) {
        IElement* target = FindPointerTarget(pointer);
        if (flags & UIMouse::kAnyDownNow) {
            if (target) {
                const uint32_t passed = ModalAbove(target) ? ToOutside(flags) : flags;
                if (target->OnMouseButton(pointer, point, passed))
                    return true;
            }
            return !m_clickThrough;
        }
        // The last button has just been released: the target gets its pointer-up here, not a
        // button event.
        if (target) {
            OnPointerUp(pointer);
            return true;
        }
    }
    bool modalPassed = false;
    uint32_t passed = flags;
    for (IElement* c = m_lastChild; c;) {
        // Fetched before the handler runs, since the handler may remove or reorder c.
        IElement* below = c->m_previous;
        if (c->m_visible) {
            if (c->HitTest(point)) {
                // The route is set before the child sees the event. If the child refuses it, the
                // next one under the point takes the route over.
                CapturePointer(pointer, c);
                if (c->OnMouseButton(pointer, point, passed)) {
                    if (passed & (UIMouse::kLeftDown | UIMouse::kRightDown))
                        OnPointerDown(pointer);
                    return true;
                }
            } else if (c->m_modal && !modalPassed) {
                modalPassed = true;
                passed = ToOutside(passed);
            }
        }
        c = below;
    }
    // Nobody took the event, so the pointer no longer has a target.
    CapturePointer(pointer, nullptr);
    // A press on the empty part of an element that does not let clicks through removes the focus
    // from its children.
    if ((passed & (UIMouse::kLeftDown | UIMouse::kRightDown)) && !m_clickThrough && m_focusChild)
        DropFocus(m_focusChild);
    return modalPassed || !m_clickThrough;
}

void IElement::SetHoverChild(IElement* child)
{
    if (child == m_hoverChild)
        return;
    IElement* old = m_hoverChild;
    // Stored before the calls, so handlers already see the new hover child; the old one is told to
    // leave before the new one is entered.
    m_hoverChild = child;
    if (old)
        old->OnMouseLeave();
    if (child)
        child->OnMouseEnter();
}

void IElement::OnMouseEnter() { m_hovered = true; }

bool IElement::OnMouseMove(UIPoint point, uint32_t buttons)
{
    for (IElement* c = m_lastChild; c; c = c->m_previous) {
        if (!c->m_visible || !c->HitTest(point))
            continue;
        // Hover moves to each child that is tried, even one that then refuses the move; if all
        // refuse, the hover is cleared at the end.
        SetHoverChild(c);
        if (c->OnMouseMove(point, buttons))
            return true;
    }
    SetHoverChild(nullptr);
    return !m_clickThrough;
}

void IElement::OnMouseLeave()
{
    if (IElement* hover = m_hoverChild) {
        m_hoverChild = nullptr;
        hover->OnMouseLeave();
    }
    m_hovered = false;
}

// ---- focus -------------------------------------------------------------------------

void IElement::TakeFocus()
{
    IElement* gaining = GetFocusTarget();
    if (!gaining)
        return;
    // Climbs to the root and makes each parent point at the child on the path. Levels that already
    // do are skipped without an event, and at the others the old child loses focus before the new
    // one gains it.
    for (IElement* parent = gaining->m_parent; parent; gaining = parent, parent = parent->m_parent) {
        if (parent->m_focusChild == gaining)
            continue;
        IElement* old = parent->m_focusChild;
        parent->m_focusChild = gaining;
        if (old)
            old->OnFocusLost();
        gaining->OnFocusGained();
    }
}

void IElement::OnFocusGained() {}

// Travels down the focus chain, clearing each link before the call so that a repeated call finds
// nothing left to do.
void IElement::OnFocusLost()
{
    if (IElement* focus = m_focusChild) {
        m_focusChild = nullptr;
        focus->OnFocusLost();
    }
}

bool IElement::CanTakeFocus() const { return m_canTakeFocus && m_visible; }

// Clears the focus links from an element upwards and stops at the first ancestor that can take
// focus itself: that one loses its focus child but keeps its own place in the chain.
void IElement::DropFocus(IElement* element)
{
    for (IElement* e = element; e;) {
        if (IElement* focus = e->m_focusChild) {
            e->m_focusChild = nullptr;
            focus->OnFocusLost();
        }
        IElement* parent = e->m_parent;
        if (!parent)
            return;
        if (parent->CanTakeFocus()) {
            if (IElement* focus = parent->m_focusChild) {
                parent->m_focusChild = nullptr;
                focus->OnFocusLost();
            }
            return;
        }
        e = parent;
    }
}

void IElement::FocusNext()
{
    IElement* parent = m_parent;
    if (!parent)
        return;
    // Runs backwards because AttachChild puts new children at the bottom, so a child attached
    // later comes earlier in the list. The search wraps round at the end and gives up on returning
    // to this element.
    for (IElement* s = m_previous ? m_previous : parent->m_lastChild; s && s != this;
         s = s->m_previous ? s->m_previous : parent->m_lastChild) {
        if (s->IsTabStop() && s->CanTakeFocus()) {
            IElement* old = parent->m_focusChild;
            if (old == s)
                return;
            parent->m_focusChild = s;
            if (old)
                old->OnFocusLost();
            s->OnFocusGained();
            return;
        }
    }
}

void IElement::FocusPrevious()
{
    IElement* parent = m_parent;
    if (!parent)
        return;
    // The same search as FocusNext in the other direction, wrapping from the top of the list to
    // the bottom.
    for (IElement* s = m_next ? m_next : parent->m_firstChild; s && s != this;
         s = s->m_next ? s->m_next : parent->m_firstChild) {
        if (s->IsTabStop() && s->CanTakeFocus()) {
            IElement* old = parent->m_focusChild;
            if (old == s)
                return;
            parent->m_focusChild = s;
            if (old)
                old->OnFocusLost();
            s->OnFocusGained();
            return;
        }
    }
}

// Follows the focus links to their end and returns this element itself when it has no focus child.
IElement* IElement::GetDeepestFocus()
{
    IElement* e = this;
    while (e->m_focusChild)
        e = e->m_focusChild;
    return e;
}

void IElement::SetVisible(bool visible)
{
    m_visible = visible;
    // A hidden element must not go on receiving keys through its parent's focus link.
    if (!visible && m_parent && m_parent->m_focusChild == this)
        DropFocus(this);
}

void IElement::SetDisabled(bool disabled)
{
    m_enabled = !disabled;
    OnFocusLost();
}

void IElement::SetFocusable(bool focusable, bool recursive)
{
    m_canTakeFocus = focusable;
    if (!recursive)
        return;
    for (IElement* c = m_firstChild; c; c = c->m_next)
        c->SetFocusable(focusable, true);
}

// ---- keys and child events ---------------------------------------------------------

bool IElement::OnChar(uint32_t codePoint) { return m_focusChild ? m_focusChild->OnChar(codePoint) : false; }

bool IElement::OnKey(const UIKeyEvent& key)
{
    // Key code 27 ends help mode before the focused child can see it; outside help mode it is
    // passed on like other keys.
    if (key.keyCode == 27) {
        UIWindowSystem* system = GetWindowSystem();
        UIHelpModeHost* host = system ? system->GetHelpHost() : nullptr;
        if (host && host->IsHelpMode()) {
            host->SetHelpMode(false);
            return true;
        }
    }
    return m_focusChild ? m_focusChild->OnKey(key) : false;
}

// Shortcuts ignore the focus: the visible children are asked from the top until one takes the key.
bool IElement::OnShortcut(const UIKeyEvent& key)
{
    for (IElement* c = m_lastChild; c; c = c->m_previous)
        if (c->m_visible && c->OnShortcut(key))
            return true;
    return false;
}

// Passes the event up to the root with its original source. Each level that has sounds plays its
// own under the source's id, and playing one does not stop the event.
void IElement::OnChildEvent(IElement* source, int32_t code)
{
    if (m_sounds && source) {
        if (const char* event = IElementDetail::SoundEventOf(code))
            m_sounds->PlayByCode(Zel::PString(event), source->m_elementId, false, false, 500);
    }
    if (m_parent)
        m_parent->OnChildEvent(source, code);
}

void IElement::AcceptDrop(DragData* drag)
{
    // The drop follows the hover links, so it reaches whatever is under the mouse.
    if (m_hoverChild)
        m_hoverChild->AcceptDrop(drag);
}

void IElement::BeginDrag(DragData* drag)
{
    if (!drag)
        return;
    UIWindowSystem* system = GetWindowSystem();
    drag->source = this;
    drag->owner = system;
    // m_drag owns the drag data. Resetting it to the pointer it already holds would delete the
    // object that is about to be used.
    if (m_drag.get() != drag)
        m_drag.reset(drag);
    if (system)
        system->SetCurrentDrag(drag);
}

// ---- queries ---------------------------------------------------------------------

IElement* IElement::FindElement(uint32_t id) const
{
    // Depth first from the bottom: a child is tested before its own descendants, and with
    // duplicate ids the first one met wins. The element itself is not tested.
    for (IElement* c = m_firstChild; c; c = c->m_next) {
        if (c->m_elementId == id)
            return c;
        if (IElement* found = c->FindElement(id))
            return found;
    }
    return nullptr;
}

IElement* IElement::ChildAt(UIPoint point) const
{
    for (IElement* c = m_lastChild; c; c = c->m_previous)
        if (c->m_visible && c->HitTest(point))
            return c;
    return nullptr;
}

// True when this element, or a visible one under the point within it, takes focus or acts as an
// input control there.
bool IElement::IsInputAt(UIPoint point) const
{
    if (CanTakeFocus() || IsInputControl(point))
        return true;
    for (IElement* c = m_lastChild; c; c = c->m_previous)
        if (c->m_visible && c->HitTest(point) && c->IsInputAt(point))
            return true;
    return false;
}

void IElement::SetIdFromText(const char* text)
{
    m_elementId = 0;
    if (!text)
        return;
    // Packs up to four characters with the first one highest: "ab" gives 97 * 256 + 98 = 24930.
    // Further characters are ignored, and the bytes are read as signed, so values above 0x7F count
    // as negative.
    for (int i = 0; i < 4 && text[i]; ++i)
        m_elementId = m_elementId * 256u + uint32_t(int32_t(int8_t(text[i])));
}

void IElement::SetFlag(uint32_t mask, bool on)
{
    if (on)
        m_flags |= mask;
    else
        m_flags &= ~mask;
}

void IElement::SetToolTip(const Zel::PString& text)
{
    m_toolTip = text;
    m_toolTipWithKeys = text;
    m_keyHintMask = 0;
    // Only the nearest dialog above is asked for a key binding, so the element has to be attached
    // before its tooltip is set. "Save" with the keys "Ctrl+S" becomes "Save 'Ctrl+S'".
    for (IElement* a = m_parent; a; a = a->m_parent) {
        if (!a->IsDialog())
            continue;
        Zel::PString keys;
        uint32_t mask = 0;
        if (a->DescribeKeyBinding(this, keys, mask)) {
            const std::string combined = std::string(text.TextOrEmpty()) + " '" + keys.TextOrEmpty() + "'";
            m_toolTipWithKeys = Zel::PString(combined.c_str());
            m_keyHintMask = mask;
        }
        return;
    }
}

Zel::PString IElement::GetToolTip() const
{
    UIWindowSystem* system = GetWindowSystem();
    // A tooltip without a key hint has mask 0, which matches nothing, so the plain text is
    // returned.
    if (system && (system->GetWindowKeyHintMask() & m_keyHintMask))
        return m_toolTipWithKeys;
    return m_toolTip;
}

// ---- help mode ---------------------------------------------------------------------

Zel::PString IElement::GetHelpTextAt(UIPoint point) const
{
    for (IElement* c = m_lastChild; c; c = c->m_previous) {
        if (!c->m_visible || !c->HitTest(point))
            continue;
        // The topmost child with a text wins. One without a text lets the search go on beneath it,
        // and this element's own text is the last resort.
        Zel::PString text = c->GetHelpTextAt(point);
        if (text.Length() > 0)
            return text;
    }
    return m_helpText;
}

// Uses up the button events while help mode is on, so the elements do not react to them. A fresh
// left press opens the page, a fresh right press ends help mode, and other events refresh the text
// and cursor.
bool IElement::HandleHelpMode(UIPoint point, uint32_t flags)
{
    UIWindowSystem* system = GetWindowSystem();
    UIHelpModeHost* host = system ? system->GetHelpHost() : nullptr;
    if (!host || !host->IsHelpMode())
        return false;
    // Compares with the previous state so that the press counts once and not for as long as the
    // button is held.
    if ((flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown)) {
        OpenHelpLink(point);
        return true;
    }
    if ((flags & UIMouse::kRightDown) && !(flags & UIMouse::kRightWasDown)) {
        host->SetHelpMode(false);
        return true;
    }
    if (ShowHelpText(point)) {
        system->SetCursorKind(8);
    } else {
        host->SetHelpText(Zel::PString(""));
        system->SetCursorKind(7);
    }
    return true;
}

bool IElement::ShowHelpText(UIPoint point)
{
    const Zel::PString text = GetHelpTextAt(point);
    if (text.Length() == 0)
        return false;
    UIWindowSystem* system = GetWindowSystem();
    if (UIHelpModeHost* host = system ? system->GetHelpHost() : nullptr)
        host->SetHelpText(text);
    return true;
}

// Returns false when there is no text or no window system, and help mode then stays on. Otherwise
// it ends help mode and returns true, even if the address was rejected and merely logged.
bool IElement::OpenHelpLink(UIPoint point)
{
    const Zel::PString text = GetHelpTextAt(point);
    if (text.Length() == 0)
        return false;
    UIWindowSystem* system = GetWindowSystem();
    if (!system)
        return false;
    const std::string url = UIWindowSystem::HelpPageAddress(system->GetHelpServiceHost().Text(), text.Text());
    if (url.empty())
        VoskLog::LogToCurrent(2, CXString::Format("IElement::OpenHelpLink> the help host '%s' is not an http or https "
                                                  "address; no page is opened",
                                                  system->GetHelpServiceHost().Text())
                                     .Text());
    else
        CXShellOpen(CXString(url.c_str()));
    if (UIHelpModeHost* host = system->GetHelpHost())
        host->SetHelpMode(false);
    return true;
}

// ---- skin, asset image and font ------------------------------------------------------

void IElement::SetSkinTexture(int32_t slot, HolvarAssetAccessor* source, const char* name)
{
    // A missing name, an empty one and "none" clear the slot; a real name with a negative slot
    // changes no entry.
    if (!name || !name[0] || std::string(name) == "none")
        m_skin->ClearEntry(slot);
    else if (slot >= 0)
        m_skin->SetEntryFromFile(slot, source, CXString(name));
    // The skin no longer shows the asset. Forgetting its KUID makes SetAssetImage load it again
    // and not return early.
    m_assetKUID = KUID::Null();
}

void IElement::SetAssetImage(const KUID& kuid)
{
    // Setting the same asset again keeps the skin as it is and saves the look-up.
    if (kuid == m_assetKUID)
        return;
    m_assetKUID = kuid;
    m_skin->Clear();
    if (AssetImageResolver resolver = IElementDetail::g_resolver.load())
        resolver(*this, kuid);
}

void IElement::SetFont(TTFont* font, float sizeFactor)
{
    m_font = font;
    // Marks even a null font as chosen, so GetFont does not replace it with the default.
    m_fontResolved = true;
    m_fontSize = sizeFactor;
}

TTFont* IElement::GetFont() const
{
    // The default font is looked up at first use and the result remembered, including a null one,
    // which is not tried again.
    if (!m_fontResolved) {
        m_fontResolved = true;
        m_font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    }
    return m_font;
}

// The properties point at this element's fields or capture this, so the list must be dropped
// before the element is. Writing an edge changes just the number; layout takes it up later.
void IElement::ListProperties(HolvarPropertyList& list)
{
    AppendElementProperty(list, new FloatProperty(Zel::PString("left"), &left));
    AppendElementProperty(list, new FloatProperty(Zel::PString("top"), &top));
    AppendElementProperty(list, new FloatProperty(Zel::PString("right"), &right));
    AppendElementProperty(list, new FloatProperty(Zel::PString("bottom"), &bottom));
    AppendElementProperty(list, new TextIDProperty(Zel::PString("text-id"), &m_elementId));
    // Written through SetToolTip so that the key hint is worked out again; a plain write to the
    // field would leave the old one.
    AppendElementProperty(list, new ElementCallbackProperty(
                                    Zel::PString("tooltip"), HolvarProperty::kTypePString, [this] { return m_toolTip; },
                                    [this](const Zel::PString& t) { SetToolTip(t); }));
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("enabled"), &m_enabled));
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("can-click-through"), &m_clickThrough));
    // The name is spelt as pages and scripts already use it.
    AppendElementProperty(list, new ElementBoolProperty(Zel::PString("can-recieve-focus"), &m_canTakeFocus));
    // Goes through SetVisible so that hiding drops the focus. Only the exact text "true" shows the
    // element; other texts hide it.
    AppendElementProperty(list,
                          new ElementCallbackProperty(
                              Zel::PString("visible"), HolvarProperty::kTypeAccessor,
                              [this] { return Zel::PString(m_visible ? "true" : "false"); },
                              [this](const Zel::PString& t) { SetVisible(std::string(t.TextOrEmpty()) == "true"); }));
}

void IElement::AddFlagProperty(HolvarPropertyList& list, const char* name, uint32_t mask)
{
    AppendElementProperty(list, new FlagProperty(Zel::PString(name), &m_flags, mask));
}

int32_t LeadingInteger(const Zel::PString& text)
{
    // Skips spaces and tabs, takes one sign and stops at the first character that is not a digit:
    // " -42px" gives -42 and "abc" gives 0.
    const char* p = text.TextOrEmpty();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t value = 0;
    // Digits stop counting once the value has reached INT32_MAX, so the 64-bit sum cannot overflow
    // however long the text is. "99999999999" ends as 2147483647, and with a minus sign as
    // -2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < INT32_MAX)
            value = value * 10 + (*p - '0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return int32_t(negative ? -value : value);
}
