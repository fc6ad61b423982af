#include "window/HTMLWindow.h"

#include <algorithm>

#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "dialog/IDialog.h"
#include "element/UIWindowSystem.h"
#include "time/CXClock.h"

namespace {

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
    TellOwnerClosed();
}

void HTMLWindowBase::TellOwnerClosed()
{
    if (GameBrowser* owner = m_owner) {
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
    OnResized();
}

void HTMLWindowBase::Draw(DisplayInterface& display)
{
    StepAnimation();
    DialogRect::Draw(display);
}

bool HTMLWindowBase::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if ((flags & UIMouse::kLeftDown) && !(flags & UIMouse::kLeftWasDown)) {
        m_dragging = m_dragByBackground && !IsInputAt(UIPoint{point.x - left, point.y - top});
        m_dragPointer = pointer;
    }
    const bool taken = DialogRect::OnMouseButton(pointer, point, flags);
    return taken || (m_dragging && pointer == m_dragPointer);
}

void HTMLWindowBase::OnPointerUp(uint64_t pointer)
{
    if (pointer == m_dragPointer)
        m_dragging = false;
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
    return (screenWidth > 1024.0f && screenHeight >= 768.0f) ? "HTMLWindow1024.txt" : "HTMLWindow.txt";
}

HTMLWindow::HTMLWindow(UIWindowSystem* system) : HTMLWindowBase(system, nullptr)
{
    auto* dialog = new IDialog();
    const float width = system ? system->Width() : 0.0f, height = system ? system->Height() : 0.0f;
    if (system)
        dialog->ReadConfig(system, LayoutFor(width, height));
    AttachDialog(dialog);
    m_browser = dynamic_cast<IBrowser*>(dialog->FindElement(ElementId("HELP")));
    if (!m_browser) {
        m_browser = new IBrowser();
        m_browser->SetId(ElementId("HELP"));
        m_ownsBrowser = true;
        IElement::AttachChild(this, m_browser);
    }
    LayoutFrame();
}

HTMLWindow::~HTMLWindow()
{
    TellOwnerClosed();
    if (m_ownsBrowser)
        delete m_browser;
    m_browser = nullptr;
}

void HTMLWindow::LayoutFrame()
{
    if (!m_browser)
        return;
    m_browser->left = 0;
    m_browser->top = 0;
    m_browser->right = Width();
    m_browser->bottom = Height();
}

void HTMLWindow::OnResized()
{
    HTMLWindowBase::OnResized();
    LayoutFrame();
}
