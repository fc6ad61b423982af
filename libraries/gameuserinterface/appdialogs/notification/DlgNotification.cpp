#include "notification/DlgNotification.h"

#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "static/IStatic.h"

DlgNotification::DlgNotification(UIWindowSystem* system, const std::string& text, const NoticeRect& start,
                                 const NoticeRect& end, float holdSeconds, Clock clock)
    : VWindow(system), m_clock(std::move(clock)), m_motion(start, end, holdSeconds, m_clock ? m_clock() : 0.0)
{
    SetFrame(false);
    SetResizable(false);
    Place(start);
    m_text = std::make_unique<IStatic>();
    IElement::AttachChild(this, m_text.get());
    m_text->SetText(Zel::PString(text.c_str()));
    m_text->SetJustify('l');
    m_text->left = 4;
    m_text->top = 2;
    m_text->right = end.Width() - 4;
    m_text->bottom = end.Height() - 2;
    // In front of the windows below its level, never taking the focus.
    SetZLevel(kZLevel);
    IElement::BringToFront();
    IElement::DropFocus(this);
}

DlgNotification::~DlgNotification()
{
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
    return NotificationMotion::DrawClip(NoticeRect{left, top, right, bottom}, bar != nullptr,
                                        bar ? bar->GetReservedHeight() : 0.0f);
}

bool DlgNotification::HitTest(UIPoint point) const
{
    if (!VWindow::HitTest(point))
        return false;
    const NoticeRect clip = VisibleClip();
    const float x = point.x - left, y = point.y - top;
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
}

void DlgNotification::Draw(DisplayInterface& display)
{
    Animate();
    if (m_closing)
        return;
    const NoticeRect clip = VisibleClip();
    display.PushState();
    display.ClipToRect(left + clip.left, top + clip.top, left + clip.right, top + clip.bottom);
    display.Translate(left, top);
    IElement::Draw(display);
    display.PopState();
}

bool DlgNotification::OnMouseButton(uint64_t, UIPoint, uint32_t flags)
{
    m_motion.OnPointer(m_clock ? m_clock() : 0.0, flags);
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
    m_closing = true;
    m_motion.Close(); // the close callback, once
    VWindow::Close();
}
