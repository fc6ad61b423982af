/*
 * Shows a notice as a window whose position, lifetime and reaction to the pointer come from a
 * NotificationMotion. Each draw first advances the motion and copies its rectangle into the
 * window, then draws the part below the menu bar. Pointer events go to the same motion with the
 * current clock time. Whichever side ends first, the motion or the window, Close brings the other
 * to its end, and m_closing keeps that to a single pass.
 */
#include "notification/DlgNotification.h"

#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "element/UIWindowSystem.h"
#include "listdraw/ListDrawing.h"
#include "static/IStatic.h"
#include "ui/TextureGroup.h"

namespace {

// The panel behind the text where the installed textures are missing: the
// dialogs' dark fill inside a lighter edge, so the text reads over any picture.
constexpr float kEdgeColour[4] = {96.0f / 255.0f, 118.0f / 255.0f, 132.0f / 255.0f, 1.0f};
constexpr float kFillColour[4] = {22.0f / 255.0f, 32.0f / 255.0f, 40.0f / 255.0f, 0.9f};

} // namespace

// The clock parameter is moved into m_clock, which is declared before m_motion and so initialised
// first; the start time must therefore be read through the member. Without a clock the time is
// always 0, and the motion stays in its first phase.
DlgNotification::DlgNotification(UIWindowSystem* system, const std::string& text, const NoticeRect& start,
                                 const NoticeRect& end, float holdSeconds, Clock clock)
    : VWindow(system), m_clock(std::move(clock)), m_motion(start, end, holdSeconds, m_clock ? m_clock() : 0.0),
      m_background(std::make_unique<TextureGroup>(CXString("DlgNotification::m_backTexture"), nullptr))
{
    IElement::LoadAssetImage(IElement::kStandardDialogTextures, *m_background);
    SetFrame(false);
    SetResizable(false);
    Place(start);
    m_text = std::make_unique<IStatic>();
    IElement::AttachChild(this, m_text.get());
    m_text->SetText(Zel::PString(text.c_str()));
    m_text->SetJustify('l');
    m_text->left = 4;
    m_text->top = 2;
    // Sized from the end rectangle, so the text keeps its layout when the start rectangle has
    // another size.
    m_text->right = end.Width() - 4;
    m_text->bottom = end.Height() - 2;
    // In front of the windows below its level, never taking the focus.
    SetZLevel(kZLevel);
    IElement::BringToFront();
    IElement::DropFocus(this);
}

DlgNotification::~DlgNotification()
{
    // The text element is freed with m_text after this body, so it must leave the element tree
    // first.
    if (m_text)
        m_text->DetachFromParent();
}

void DlgNotification::Place(const NoticeRect& rect)
{
    left = rect.left;
    top = rect.top;
    right = rect.right;
    bottom = rect.bottom;
}

void DlgNotification::Animate()
{
    if (m_closing)
        return;
    m_motion.Advance(m_clock ? m_clock() : 0.0);
    if (m_motion.IsClosed()) {
        Close();
        return;
    }
    Place(m_motion.GetRect());
}

NoticeRect DlgNotification::VisibleClip() const
{
    const UIWindowSystem* system = GetWindowSystem();
    const UIHelpModeHost* bar = system ? system->GetHelpHost() : nullptr;
    // With the notice's top at 20 and 50 reserved for the bar, the clip starts at 30 in the
    // window's coordinates.
    return NotificationMotion::DrawClip(NoticeRect{left, top, right, bottom}, bar != nullptr,
                                        bar ? bar->GetReservedHeight() : 0.0f);
}

bool DlgNotification::HitTest(UIPoint point) const
{
    if (!VWindow::HitTest(point))
        return false;
    const NoticeRect clip = VisibleClip();
    // The clip is relative to the window, so the point is made relative as well before the
    // comparison.
    const float x = point.x - left, y = point.y - top;
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
}

void DlgNotification::Draw(DisplayInterface& display)
{
    // This step can close the window, so the check follows it and returns before any display state
    // is pushed.
    Animate();
    if (m_closing)
        return;
    const NoticeRect clip = VisibleClip();
    display.PushState();
    // Set before the translation, hence the window's position is added to the clip here.
    display.ClipToRect(left + clip.left, top + clip.top, left + clip.right, top + clip.bottom);
    display.Translate(left, top);
    const float w = right - left, h = bottom - top;
    if (m_background->IsTextureLoaded(kBackEntry)) {
        JUITexture back;
        back.group = m_background.get();
        back.textureIndex = kBackEntry;
        back.sourceX = kBackX;
        back.sourceY = kBackY;
        back.sourceWidth = kBackWidth;
        back.sourceHeight = kBackHeight;
        back.insetLeft = back.insetTop = back.insetRight = back.insetBottom = kBackInset;
        JUITexture::SetDrawContext(&display);
        JUITexture::Draw(back, UIClipRect{0, 0, int32_t(w), int32_t(h)}, 1.0f);
        // Cleared again so that the shared drawing context does not keep pointing at this display.
        JUITexture::SetDrawContext(nullptr);
        IElement::Draw(display);
        display.PopState();
        return;
    }
    // The fill stays one unit inside and the four edge strips do not overlap, so no pixel of the
    // translucent fill lies under the border.
    ListDrawing::FlatQuad(display, 1, 1, w - 1, h - 1, kFillColour);
    ListDrawing::FlatQuad(display, 0, 0, w, 1, kEdgeColour);
    ListDrawing::FlatQuad(display, 0, h - 1, w, h, kEdgeColour);
    ListDrawing::FlatQuad(display, 0, 1, 1, h - 1, kEdgeColour);
    ListDrawing::FlatQuad(display, w - 1, 1, w, h - 1, kEdgeColour);
    IElement::Draw(display);
    display.PopState();
}

bool DlgNotification::OnMouseButton(uint64_t, UIPoint, uint32_t flags)
{
    m_motion.OnPointer(m_clock ? m_clock() : 0.0, flags);
    // The motion has already closed itself on a click; this closes the window to match.
    if (m_motion.IsClosed())
        Close();
    return true;
}

bool DlgNotification::OnMouseMove(UIPoint, uint32_t)
{
    m_motion.OnPointer(m_clock ? m_clock() : 0.0, 0);
    return true;
}

void DlgNotification::Close()
{
    if (m_closing)
        return;
    // Set first, so a close callback that calls Close again returns at once.
    m_closing = true;
    m_motion.Close(); // the close callback, once
    VWindow::Close();
}
