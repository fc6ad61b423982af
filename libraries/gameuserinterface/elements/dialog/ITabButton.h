#pragma once

#include "element/IElement.h"

class IGroup;

// The tab of a dialog group ("tab" in layout files): its index, the group it
// belongs to (which moves and restacks it), skin image 0 drawn over it, 1
// while the group is open, both greyed while the pointer is on it or it is
// held. It reports 100 on entering, 102 once per press, 101 on leaving, and a
// release 103 then 1 (2 for the right button); a left release toggles its
// group: a queued open is cancelled, an open group closes, a closed one is
// queued to open (the dialog's update acts on the queue).
class ITabButton : public IElement
{
public:
    explicit ITabButton(int32_t index) : m_index(index) {}

    void SetGroup(IGroup* group) { m_group = group; }
    IGroup* GetGroup() const { return m_group; }
    int32_t GetIndex() const { return m_index; }

    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnPointerUp(uint64_t pointer) override;
    void ReleasePointer(uint64_t pointer) override;

    enum : uint32_t
    {
        kHovered = 1,
        kHeld = 2,
    };

private:
    uint32_t m_pressFlags = 0;
    int32_t m_index;
    IGroup* m_group = nullptr;
};
