#pragma once

#include "element/IElement.h"

#include "text/ZelPString.h"

class IGroup;

// An expander: a 16-unit strip along the bottom edge of its host group with
// an arrow and a short label; clicking the arrow or label (the first 80
// units) opens or closes its toggled group. Child events to itself: 102 on
// a press, 100 when the pointer comes, 103 on release, then 1 (2 for a right
// button) to the notify target (itself without one).
class IAdvanced : public IElement
{
public:
    IAdvanced(IGroup* host, IGroup* toggled) : hostGroup(host), toggledGroup(toggled) {}

    bool HitTest(UIPoint point) const override;
    void OnPointerUp(uint64_t pointer) override;
    void SetText(const Zel::PString& text) override { label = text; }
    void SetJustify(int32_t mode) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

    Zel::PString label;
    IElement* notifyTarget = nullptr;
    uint32_t lastMouseFlags = 0;
    int32_t justify = 0;
    float justifyLeft = 0.0f;
    float justifyWidth = 0.0f;
    IGroup* hostGroup;
    IGroup* toggledGroup;
    float normalColour[4] = {1, 1, 1, 1};
    float highlightColour[4] = {0.95f, 0.95f, 0.6f, 1.0f};
    float flareColour[4] = {1, 1, 1, 1};
    bool onlyIfTooBig = false;
};
