#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cab/CabinControl.h"

// The controls of one cab interior, one slot per mesh-table entry (entry 0,
// the main mesh, and entries without a control kind stay empty), and the
// routing of the driver's pointer to them: the nearest control under the
// ray is hovered (a collision proxy hands over to its target), presses and
// releases go to it, and drags go to it unless it is locked or the train may
// not be driven from the cab.
//
// World thread only; no lock.
class CabinControlSet
{
public:
    // entries[i]: the configuration of mesh-table entry i.
    void Build(CabinInterior& interior, const std::vector<TagContainer>& entries);
    void Clear();

    CabinControl* GetControl(uint32_t index) const
    {
        return index < m_controls.size() ? m_controls[index].get() : nullptr;
    }
    size_t Count() const { return m_controls.size(); }
    CabinControl* GetHovered() const { return m_hovered; }
    CabinFireBox* GetFireBox() const { return m_fireBox; }

    // hit(mesh, best): the pointer ray meets the mesh nearer than best (and lowers it).
    using RayTest = std::function<bool(uint32_t mesh, float& best)>;
    void UpdateHover(const RayTest& hit);
    void MouseDown();
    void MouseUp();
    // allowed: the cab's train may be driven from here (user control, realistic physics).
    void Drag(int32_t dx, int32_t dy, bool allowed);
    void Update();
    void UpdateFire(float dt);
    void SetActive(bool active);

private:
    std::vector<std::unique_ptr<CabinControl>> m_controls;
    CabinControl* m_hovered = nullptr;
    CabinFireBox* m_fireBox = nullptr;
};
