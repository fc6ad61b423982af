#pragma once

#include "element/IElement.h"

class IGroup;

// The tab of a dialog group ("tab" in layout files): its index, the group it
// belongs to (which moves and restacks it), skin image 0 drawn over it, 1
// while the group is open. A release over it is a click (child event 1).
class ITabButton : public IElement
{
public:
    explicit ITabButton(int32_t index) : m_index(index) {}

    void SetGroup(IGroup* group) { m_group = group; }
    IGroup* GetGroup() const { return m_group; }
    int32_t GetIndex() const { return m_index; }

    void Draw(DisplayInterface& display) override;
    void OnPointerUp(uint64_t pointer) override;

private:
    int32_t m_index;
    IGroup* m_group = nullptr;
};
