/*
 * Builds a framed window around a dialog that hosts a browser page. The base class keeps the
 * frame, title, close box, two overlay buttons, dragging and timed moves; the derived class loads
 * the layout, finds or makes the browser and fits it to the client area. Geometry starts from the
 * margins: they give the client area, from which buttons, dialog and page are placed again after a
 * resize. Mouse input goes to the close box first, then to background dragging, then to the
 * dialog. Closing and destruction both notify the owner, through one routine that clears the owner
 * pointer first.
 */
#include "window/HTMLWindow.h"

#include <algorithm>

#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "controls/OverlayButton.h"
#include "dialog/IDialog.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "listdraw/ListDrawing.h"
#include "text/TTFontPath.h"
#include "time/CXClock.h"

namespace {

// Turns a text name into an element id by way of a temporary element, so lookups and comparisons
// use the same conversion as SetIdFromText on the real elements.
uint32_t ElementId(const char* text)
{
    IElement probe;
    probe.SetIdFromText(text);
    return probe.GetId();
}

} // namespace

HTMLWindowBase::HTMLWindowBase(UIWindowSystem* system, CloseCallback onClose)
    : DialogRect(system, nullptr, std::move(onClose))
{
}

HTMLWindowBase::~HTMLWindowBase()
{
    // The owner hears of the closing while the overlay buttons still exist. After an earlier Close
    // this does nothing, because the owner pointer is already null.
    TellOwnerClosed();
    for (OverlayButton*& button : m_overlays) {
        delete button;
        button = nullptr;
    }
}

float HTMLWindowBase::GetOverlayHeight() const
{
    // The strip needs both a bordered layer and at least one nonzero button kind; otherwise its
    // height is zero and PlaceOverlays hides the buttons.
    const bool bordered = m_frameLayer == FrameLayer::kWindowFrame || m_frameLayer == FrameLayer::kHUDFrame ||
                          m_frameLayer == FrameLayer::kWindowFrameSlim;
    return bordered && (GetOverlayButton(0) != 0 || GetOverlayButton(1) != 0) ? kOverlayHeight : 0.0f;
}

void HTMLWindowBase::SetOverlayButtons(int32_t leftKind, int32_t rightKind)
{
    // The base call comes first because the layout below reads the kinds back through
    // GetOverlayButton.
    DialogRect::SetOverlayButtons(leftKind, rightKind);
    static const char* const ids[2] = {"VW_L", "VW_R"};
    const int32_t kinds[2] = {leftKind, rightKind};
    for (int32_t side = 0; side < 2; ++side) {
        OverlayButton*& button = m_overlays[side];
        // A button is made on the first nonzero kind for its side and then kept. Setting kind 0
        // later only hides it, so kinds 1, 0, 1 reuse one object.
        if (!button && kinds[side] != 0) {
            button = new OverlayButton();
            button->SetIdFromText(ids[side]);
            IElement::AttachChild(this, button);
            // Over the dialog, which would take the presses of its whole area.
            button->BringToFront();
        }
        if (button)
            button->SetKind(kinds[side]);
    }
    // The strip came or went: the client area and the buttons move.
    LayoutClient();
    PlaceOverlays();
}

void HTMLWindowBase::PlaceOverlays()
{
    const bool strip = GetOverlayHeight() > 0.0f;
    const IRect2 client = ClientArea();
    const float size = float(OverlayButton::kIconSize);
    const float top = client.bottom + kOverlayInset;
    for (int32_t side = 0; side < 2; ++side) {
        OverlayButton* button = m_overlays[side];
        if (!button)
            continue;
        // The left button is measured from the client's left edge and the right one from its right
        // edge, so the right button follows when the width changes.
        button->left = side == 0 ? client.left + kOverlayInset : client.right - kOverlayInset - size;
        button->right = button->left + size;
        button->top = top;
        button->bottom = top + size;
        button->SetVisible(strip && button->GetKind() != 0);
    }
}

IElement* HTMLWindowBase::GetOverlayElement(int32_t side) const
{
    // Sides other than 0 and 1 give null, as does a button that was never made or is hidden.
    OverlayButton* button = side == 0 || side == 1 ? m_overlays[side] : nullptr;
    return button && button->IsVisible() ? button : nullptr;
}

void HTMLWindowBase::OnResized()
{
    DialogRect::OnResized();
    PlaceOverlays();
}

void HTMLWindowBase::TellOwnerClosed()
{
    if (GameBrowser* owner = m_owner) {
        // Cleared before the call, so if the owner closes or deletes this window from inside its
        // handler, the nested call finds null and the notice isn't sent twice.
        m_owner = nullptr;
        owner->OnWindowClosed();
    }
}

void HTMLWindowBase::Close()
{
    DialogRect::Close();
    TellOwnerClosed();
}

bool HTMLWindowBase::OnKey(const UIKeyEvent& key)
{
    // Esc is the user's way to close: without the close option only the page sees it.
    if (!m_closeEnabled && key.keyCode == 27)
        return IElement::OnKey(key);
    return DialogRect::OnKey(key);
}

// Starts a timed move from the present rectangle and takes the first step at once. A zero duration
// therefore reaches the target within this call; a new call replaces a move still running.
void HTMLWindowBase::AnimateTo(const IRect2& target, float seconds)
{
    m_animationFrom = IRect2(left, top, right, bottom);
    m_animationTo = target;
    m_animationStart = CXClock::MonotonicNanos();
    // Negative, NaN and absurd durations move at once.
    m_animationNanos = seconds > 0.0f && seconds < 3600.0f ? int64_t(double(seconds) * 1e9) : 0;
    m_animating = true;
    StepAnimation();
}

void HTMLWindowBase::StepAnimation()
{
    if (!m_animating)
        return;
    // Progress comes from the clock, not from a count of frames. For a 0.5 second move, 125 ms
    // gives f = 0.25, so a left edge going from 100 to 300 stands at 150. At or past the full time
    // f stays 1.0 and the move ends.
    const int64_t elapsed = CXClock::MonotonicNanos() - m_animationStart;
    float f = 1.0f;
    if (m_animationNanos > 0 && elapsed < m_animationNanos)
        f = float(double(std::max<int64_t>(elapsed, 0)) / double(m_animationNanos));
    auto mix = [f](float a, float b) { return a + (b - a) * f; };
    left = mix(m_animationFrom.left, m_animationTo.left);
    top = mix(m_animationFrom.top, m_animationTo.top);
    right = mix(m_animationFrom.right, m_animationTo.right);
    bottom = mix(m_animationFrom.bottom, m_animationTo.bottom);
    if (f >= 1.0f)
        m_animating = false;
    // The size may change at each step, so the contents are laid out again every time, through the
    // virtual call that also reaches the derived window.
    OnResized();
}

// Border widths in the order left, top, right, bottom. Layers not named here have no border, which
// makes DrawFrame return early when the margins are all zero.
HTMLWindowBase::Margins HTMLWindowBase::MarginsOf(FrameLayer layer)
{
    switch (layer) {
    case FrameLayer::kWindowFrame:
        return Margins{35.0f, 40.0f, 35.0f, 40.0f};
    case FrameLayer::kHUDFrame:
        return Margins{12.0f, 12.0f, 12.0f, 12.0f};
    case FrameLayer::kWindowFrameSlim:
        return Margins{6.0f, 6.0f, 6.0f, 6.0f};
    default:
        return Margins{};
    }
}

void HTMLWindowBase::SetFrameLayer(FrameLayer layer)
{
    if (layer == m_frameLayer)
        return;
    m_frameLayer = layer;
    // A press begun on the old frame is dropped, since the new layer may have no close box to
    // release it on.
    m_closePressed = false;
    LayoutClient();
    PlaceOverlays();
}

// Inverse of OuterToClient. With side margins of 35, a client from 100 to 500 gives an outer
// rectangle from 65 to 535. Neither direction clamps.
IRect2 HTMLWindowBase::ClientToOuter(const IRect2& client) const
{
    const Margins m = GetMargins();
    return IRect2(client.left - m.left, client.top - m.top, client.right + m.right, client.bottom + m.bottom);
}

IRect2 HTMLWindowBase::OuterToClient(const IRect2& outer) const
{
    const Margins m = GetMargins();
    return IRect2(outer.left + m.left, outer.top + m.top, outer.right - m.right, outer.bottom - m.bottom);
}

IRect2 HTMLWindowBase::ClientArea() const
{
    const Margins m = GetMargins();
    // Relative to the window's own corner. The clamps keep a window smaller than its borders from
    // giving a negative size: with side margins of 35 and a width of 50, right becomes 35 instead
    // of 15, an empty area.
    return IRect2(m.left, m.top, std::max(m.left, Width() - m.right), std::max(m.top, Height() - m.bottom));
}

IRect2 HTMLWindowBase::CloseBox() const
{
    // A zero rectangle means there is no close box; DrawFrame checks for this by comparing right
    // with left.
    if (m_frameLayer != FrameLayer::kWindowFrame || !m_closeEnabled)
        return IRect2(0, 0, 0, 0);
    // In the top band, level with the title, inside the right border.
    const Margins m = GetMargins();
    const float y = (m.top - kCloseBoxSize) * 0.5f;
    return IRect2(Width() - m.right - kCloseBoxSize, y, Width() - m.right, y + kCloseBoxSize);
}

void HTMLWindowBase::DrawFrame(DisplayInterface& display)
{
    const Margins m = GetMargins();
    if (m.left <= 0.0f && m.top <= 0.0f && m.right <= 0.0f && m.bottom <= 0.0f)
        return;
    static const float panel[4] = {0.08f, 0.09f, 0.11f, 0.92f};
    static const float edge[4] = {0.55f, 0.6f, 0.66f, 1.0f};
    const float x0 = left, y0 = top, x1 = right, y1 = bottom;
    // The border as four bands around the client area, so the page's own background shows through it.
    ListDrawing::FlatQuad(display, x0, y0, x1, y0 + m.top, panel);
    ListDrawing::FlatQuad(display, x0, y1 - m.bottom, x1, y1, panel);
    ListDrawing::FlatQuad(display, x0, y0 + m.top, x0 + m.left, y1 - m.bottom, panel);
    ListDrawing::FlatQuad(display, x1 - m.right, y0 + m.top, x1, y1 - m.bottom, panel);
    // A one-unit outline along the outer edge.
    ListDrawing::FlatQuad(display, x0, y0, x1, y0 + 1.0f, edge);
    ListDrawing::FlatQuad(display, x0, y1 - 1.0f, x1, y1, edge);
    ListDrawing::FlatQuad(display, x0, y0, x0 + 1.0f, y1, edge);
    ListDrawing::FlatQuad(display, x1 - 1.0f, y0, x1, y1, edge);
    if (m_frameLayer != FrameLayer::kWindowFrame)
        return;
    const IRect2 box = CloseBox();
    if (box.right > box.left) {
        static const float cross[4] = {0.75f, 0.3f, 0.25f, 1.0f};
        ListDrawing::FlatQuad(display, x0 + box.left, y0 + box.top, x0 + box.right, y0 + box.bottom, cross);
    }
    if (m_title.Length() == 0)
        return;
    TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss12"));
    display.PushState();
    // Text is drawn at one third scale, so positions and the width limit below are multiplied by 3
    // to land in window units. The pushed state must be popped before returning.
    display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
    TTFontPath text(&display, font);
    text.SetColour(1.0f, 1.0f, 1.0f, 1.0f);
    // Cut to the band between the borders, less the close box.
    const double limit = double(Width() - m.left - m.right - kCloseBoxSize - 8.0f) * 3.0;
    const double dots = text.MeasureString("...", -1);
    const std::string title = ListDrawing::FitWithEllipsis(text, m_title.TextOrEmpty(), limit, limit - dots);
    text.DrawString((x0 + m.left) * 3.0f, (y0 + m.top * 0.5f + 4.0f) * 3.0f, title.c_str(), true);
    display.PopState();
}

void HTMLWindowBase::Draw(DisplayInterface& display)
{
    // Stepped before anything is drawn, and even while hidden, so the frame and the dialog use the
    // same rectangle in this pass.
    StepAnimation();
    if (IsVisible())
        DrawFrame(display);
    DialogRect::Draw(display);
}

bool HTMLWindowBase::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const UIPoint local{point.x - left, point.y - top};
    // True only for the change from up to down; a button already held when the pointer arrives
    // neither presses the close box nor starts a drag.
    const bool fresh = (flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown);
    const IRect2 box = CloseBox();
    if (fresh && box.HitTest(local)) {
        m_closePressed = true;
        return true;
    }
    // Once pressed, the close box takes all button events until release, so the page never sees
    // half of a click. Releasing elsewhere cancels the close.
    if (m_closePressed) {
        if (flags & UIMouse::kLeftDown)
            return true;
        // Released: on the box it closes the window as the user does.
        m_closePressed = false;
        if (box.HitTest(local))
            Close();
        return true;
    }
    if (fresh) {
        // Decided once per press: dragging needs the option set and no input element under the
        // pointer. The pointer is remembered so that another one can't move the window.
        m_dragging = m_dragByBackground && !IsInputAt(local);
        m_dragPointer = pointer;
    }
    const bool taken = DialogRect::OnMouseButton(pointer, point, flags);
    return taken || (m_dragging && pointer == m_dragPointer);
}

void HTMLWindowBase::OnPointerUp(uint64_t pointer)
{
    if (pointer == m_dragPointer)
        m_dragging = false;
    // Handles a release that OnMouseButton didn't see. That method clears the flag itself, so one
    // release can't close the window twice.
    if (m_closePressed) {
        // Released on the close box: the window closes as the user closes it.
        m_closePressed = false;
        UIWindowSystem* system = GetWindowSystem();
        // Without a window system the position is put far outside, so the release counts as a
        // miss.
        const UIPoint at = system ? system->GetPointerPosition() : UIPoint{-1e9f, -1e9f};
        if (CloseBox().HitTest(UIPoint{at.x - left, at.y - top})) {
            // The base finishes its handling of the pointer before Close runs, and nothing touches
            // the window afterwards.
            DialogRect::OnPointerUp(pointer);
            Close();
            return;
        }
    }
    DialogRect::OnPointerUp(pointer);
}

void HTMLWindowBase::OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags)
{
    if (m_dragging && pointer == m_dragPointer && (flags & UIMouse::kLeftDown)) {
        // Content lies in client space: only the window's own rectangle moves.
        left += delta.x;
        right += delta.x;
        top += delta.y;
        bottom += delta.y;
        return;
    }
    DialogRect::OnDrag(pointer, delta, flags);
}

void HTMLWindowBase::OnChildEvent(IElement* source, int32_t code)
{
    // Translates a click on an overlay button into a script message. The kind is looked up by
    // side, so a right button of kind 3 sends "right-arrow"; kinds outside 1, 3, 5 and 7 send
    // nothing. The base class gets the event in every case.
    if (code == UIEvent::kClicked && source && m_owner &&
        (source->GetId() == ElementId("VW_L") || source->GetId() == ElementId("VW_R"))) {
        const int32_t kind = GetOverlayButton(source->GetId() == ElementId("VW_R") ? 1 : 0);
        const char* minor = kind == 1   ? "left-arrow"
                            : kind == 3 ? "right-arrow"
                            : kind == 5 ? "ok"
                            : kind == 7 ? "cancel"
                                        : nullptr;
        if (minor && m_owner->HasLiveScript())
            m_owner->SendScriptMessage("Browser-Button", minor, true);
    }
    DialogRect::OnChildEvent(source, code);
}

const char* HTMLWindow::LayoutFor(float screenWidth, float screenHeight)
{
    // The width must exceed 1024 while a height of 768 is enough: 1280 by 768 takes the larger
    // layout, 1024 by 768 the smaller.
    return (screenWidth > 1024.0f && screenHeight >= 768.0f) ? "HTMLWindow1024.txt" : "HTMLWindow.txt";
}

HTMLWindow::HTMLWindow(UIWindowSystem* system) : HTMLWindowBase(system, nullptr)
{
    auto* dialog = new IDialog();
    const float width = system ? system->Width() : 0.0f, height = system ? system->Height() : 0.0f;
    if (system)
        dialog->ReadConfig(system, LayoutFor(width, height));
    AttachDialog(dialog);
    // The cast gives null both when the layout has no such element and when that element isn't a
    // browser; either way one is made below. Without a window system no layout is read.
    m_browser = dynamic_cast<IBrowser*>(dialog->FindElement(ElementId("HELP")));
    if (!m_browser) {
        m_browser = new IBrowser();
        m_browser->SetId(ElementId("HELP"));
        m_ownsBrowser = true;
        // Inside the layout's dialog, as a layout's own would be: the dialog
        // lies over the client area and would take every press, and the
        // focus, from a page beside it.
        IElement::AttachChild(dialog, m_browser);
    }
    LayoutFrame();
}

HTMLWindow::~HTMLWindow()
{
    // Must come before the browser is deleted, so the owner's handler still finds it alive. The
    // base destructor's own call then does nothing.
    TellOwnerClosed();
    // Only a browser made by the constructor is deleted here; one that came from the layout is
    // left alone.
    if (m_ownsBrowser)
        delete m_browser;
    m_browser = nullptr;
}

void HTMLWindow::LayoutFrame()
{
    const IRect2 client = ClientArea();
    if (IDialog* dialog = GetDialog()) {
        dialog->left = client.left;
        dialog->top = client.top;
        dialog->right = client.right;
        dialog->bottom = client.bottom;
    }
    if (!m_browser)
        return;
    m_browser->left = client.left;
    m_browser->top = client.top;
    m_browser->right = client.right;
    m_browser->bottom = client.bottom;
}

void HTMLWindow::OnResized()
{
    HTMLWindowBase::OnResized();
    LayoutFrame();
}
