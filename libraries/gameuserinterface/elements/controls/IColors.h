#pragma once

#include "element/IElement.h"

#include <cstdint>

class IClock;
class UIClockEditor;
class UIClockEnvironment;

// The environment dialog's colour panel: the sky of the clock's selected
// keyframe as a gradient of three stops, its ambient and sun colours and the
// water colour as swatches; a press picks one of the six for editing, and
// the dialog's three component fields ('FRED', 'FGRE', 'FBLU') are then bound
// to its red, green and blue. Without a selected keyframe only the water can
// be picked (and only while editing is not locked); with nothing picked the
// fields are bound to spare values and disabled. Two panels may share the
// fields: a panel with nothing picked leaves them to the other's pick. The
// clock is the sibling 'TIME'. Child events as a push button's: 103 and 1 (2
// for a secondary press) on release, 101 when the pointer is let go.
class IColors : public IElement
{
public:
    // What is picked: none, the sky's top, middle and bottom, ambient, sun, water.
    enum Item : int32_t
    {
        kNone = 0,
        kSkyTop = 1,
        kSkyMiddle = 2,
        kSkyBottom = 3,
        kAmbient = 4,
        kSun = 5,
        kWater = 6,
    };

    IColors(UIClockEnvironment* environment, UIClockEditor* editor);

    void ActivatePrimary() override;
    void ActivateSecondary() override;
    void OnPointerUp(uint64_t pointer) override;
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;

    // Binds the component fields to the picked colour.
    void Refresh();
    void ClearPick();
    // Picks the sky's bottom stop when nothing is picked.
    void SelectDefault();

    int32_t GetEditItem() const { return m_editItem; }
    int32_t GetHoverItem() const { return m_hoverItem; }
    // The item at a point of the panel's own coordinates (0 for none).
    static int32_t ItemAt(UIPoint local);

private:
    void ResolveSiblings();
    IElement* FindSibling(const char* id) const;
    int32_t SelectedKeyframe() const;
    // Without a selected keyframe a picked keyframe colour goes.
    void DropKeyframeColour();
    float* ColourOf(int32_t item) const;

    UIClockEnvironment* m_environment;
    UIClockEditor* m_editor;
    uint32_t m_pressFlags = 0;
    int32_t m_editItem = kNone;
    bool m_resolved = false;
    IClock* m_clock = nullptr;
    IElement* m_components[3] = {};
    UIPoint m_pointer{-1000.0f, -1000.0f};
    int32_t m_hoverItem = kNone;
    float m_spare[3] = {};
};
