/*
 * Fills one slot per mesh-table entry, then passes pointer, update and activity calls to the
 * controls held there. The hovered control and the fire box are plain pointers into those slots,
 * so they are valid only while the slots keep their controls. UpdateHover picks the control that
 * later presses, releases and drags go to.
 */
#include "cab/CabinControlSet.h"

#include <cfloat>

void CabinControlSet::Build(CabinInterior& interior, const std::vector<TagContainer>& entries)
{
    Clear();
    m_controls.resize(entries.size());
    for (uint32_t i = 1; i < entries.size(); ++i) {
        m_controls[i] = CabinControl::Create(interior, i, entries[i]);
        CabinControl* control = m_controls[i].get();
        if (!control)
            continue;
        // A proxy finds its target among the slots already filled, so the target's index must be
        // lower: a proxy at 5 naming mesh 3 gets control 3, while one naming mesh 7 gets null.
        if (auto* proxy = dynamic_cast<CabinCollisionProxy*>(control)) {
            interior.SetMeshVisible(i, true, 1.0f);
            const int32_t parent =
                interior.FindMeshIndex(entries[i].GetString(Zel::PString("collision-parent")).TextOrEmpty());
            proxy->SetTarget(parent >= 0 && uint32_t(parent) < i ? m_controls[uint32_t(parent)].get() : nullptr);
        }
        if (auto* fire = dynamic_cast<CabinFireBox*>(control))
            m_fireBox = fire;
    }
}

void CabinControlSet::Clear()
{
    m_hovered = nullptr;
    m_fireBox = nullptr;
    m_controls.clear();
}

void CabinControlSet::UpdateHover(const RayTest& hit)
{
    float best = FLT_MAX;
    CabinControl* candidate = nullptr;
    // Since hit lowers best, the last control accepted is the nearest: distances 4, 6, 2 accept
    // the first and then the third.
    for (uint32_t i = 1; i < m_controls.size(); ++i) {
        CabinControl* c = m_controls[i].get();
        if (c && c->TestsCollisions() && hit && hit(i, best))
            candidate = c;
    }
    CabinControl* hovered = candidate ? candidate->GetInputTarget() : nullptr;
    // An unchanged hover returns here, so SetMouseOver is called only on a change, with the old
    // control told before the new one.
    if (hovered == m_hovered)
        return;
    if (m_hovered)
        m_hovered->SetMouseOver(false);
    m_hovered = hovered;
    if (m_hovered)
        m_hovered->SetMouseOver(true);
}

void CabinControlSet::MouseDown()
{
    if (m_hovered)
        m_hovered->MouseDown();
}

void CabinControlSet::MouseUp()
{
    if (m_hovered)
        m_hovered->MouseUp();
}

void CabinControlSet::Drag(int32_t dx, int32_t dy, bool allowed)
{
    if (allowed && m_hovered && !m_hovered->IsLocked())
        m_hovered->Drag(dx, dy);
}

void CabinControlSet::Update()
{
    for (auto& c : m_controls)
        if (c)
            c->Update();
}

void CabinControlSet::UpdateFire(float dt)
{
    if (m_fireBox)
        m_fireBox->UpdateFire(dt);
}

void CabinControlSet::SetActive(bool active)
{
    for (auto& c : m_controls)
        if (c)
            c->SetActive(active);
}
