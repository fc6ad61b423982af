#pragma once

#include "pane/IScrollablePane.h"

#include "bus/NuMessageRecipient.h"
#include "kuid/KUID.h"

#include <cstdint>

class IBrowser;
class IStatic;

// The panel of a scripted gameplay menu: a scrollable pane holding the
// browser page the menu's script fills, framed by two images, that can pass
// the mouse on to a content element. Its rectangle, opacity and frame opacity
// glide toward their targets by 0.03 s of the glide per drawn frame. In click
// mode (the menu's tile) it takes no mouse input itself and tells its parent
// "browser-click" on a release.
//
// One thread drives it (the interface's); it takes no lock.
class IGameplayMenuTile : public IScrollablePane, public NuMessageRecipient
{
public:
    static constexpr float kStep = 0.03f;
    // The built-in texture group of the two frame images (entries 0 and 1).
    static constexpr KUID kFrameSkin{-1, 6220, 127};

    IGameplayMenuTile();
    ~IGameplayMenuTile() override;

    void SetTarget(float opacity, float frameOpacity, const IRect2& rect, float duration);
    IBrowser* SetContent(IElement* content);
    bool HasContent() const { return m_content != nullptr; }
    void SetClickMode(bool on) { m_clickMode = on; }
    // The screen changed size: the page's listener hears that it was resized.
    void OnScreenResize();

    void OnPointerDown(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseWheel(float amount) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnChildEvent(IElement* source, int32_t code) override;
    // Messages go on to the parent element's recipient.
    int HandleMessage(NuMessageData& message) override;

    IBrowser& GetBrowser() const { return *m_browser; }
    IStatic& GetFrame() const { return *m_frame; }
    float GetOpacity() const { return m_opacity; }
    float GetFrameOpacity() const { return m_frameOpacity; }
    float GetRemaining() const { return m_remaining; }
    bool IsPlaced() const { return m_placed; }
    // Its next draw moves it, or fades it, toward its targets.
    bool IsGliding() const
    {
        return !SameEdges(m_targetRect) || m_opacity != m_targetOpacity || m_frameOpacity != m_targetFrameOpacity;
    }

private:
    void LayOut();
    void Glide();

    bool m_clickMode = false;
    IBrowser* m_browser;
    float m_targetOpacity = 0.0f;
    float m_targetFrameOpacity = 0.0f;
    IRect2 m_targetRect{0.5f, 0.5f, 0.5f, 0.5f};
    float m_remaining = 0.0f;
    bool m_placed = false;
    float m_opacity = 0.0f;
    float m_frameOpacity = 0.0f;
    IStatic* m_frame;
    IStatic* m_frame2;
    IElement* m_content = nullptr;
};
