#pragma once

#include "notification/NotificationMotion.h"

#include "window/VWindow.h"

#include <functional>
#include <memory>
#include <string>

class IStatic;
class TextureGroup;

// The notification pop-up's window: borderless, in front of the windows of
// its level and below without taking the focus, its text left-justified 4
// and 2 in from its edges over a dark panel (the standard dialog textures'
// notification panel, nine-slice over the whole window; a flat panel of the
// same look where the textures are missing), moved by its NotificationMotion
// at every draw and drawn only below the menu bar's bottom edge (the height
// the window system's help host reserves). A press or release is a click;
// any other pointer event restarts its time. It closes itself once the
// motion ends.
class DlgNotification : public VWindow
{
public:
    using Clock = std::function<double()>;
    // Over the module's windows, the route editor's tool tabs (1000) among
    // them, which stand right under the bar where the notice slides out;
    // under the prompts (1200).
    static constexpr int32_t kZLevel = 1100;
    // The panel's place in entry 0 of the standard dialog textures, and its
    // nine-slice insets.
    static constexpr int32_t kBackEntry = 0;
    static constexpr int32_t kBackX = 187, kBackY = 205, kBackWidth = 253, kBackHeight = 97;
    static constexpr int32_t kBackInset = 2;

    DlgNotification(UIWindowSystem* system, const std::string& text, const NoticeRect& start, const NoticeRect& end,
                    float holdSeconds, Clock clock);

    NotificationMotion& GetMotion() { return m_motion; }
    ~DlgNotification() override;
    IStatic* GetTextElement() const { return m_text.get(); }
    // The pictures the panel is drawn from (empty without the installed textures).
    TextureGroup& GetBackground() { return *m_background; }
    // The draw's animation step (public for the drawing-free tests).
    void Animate();
    // The part drawn, in the window's coordinates.
    NoticeRect VisibleClip() const;

    void Draw(DisplayInterface& display) override;
    // Only the part drawn takes the pointer: the bar keeps what lies over it.
    bool HitTest(UIPoint point) const override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool OnMouseMove(UIPoint point, uint32_t buttons) override;
    void Close() override;

private:
    void Place(const NoticeRect& rect);

    Clock m_clock;
    NotificationMotion m_motion;
    std::unique_ptr<IStatic> m_text; // children are not owned by the tree
    std::unique_ptr<TextureGroup> m_background;
    bool m_closing = false;
};
