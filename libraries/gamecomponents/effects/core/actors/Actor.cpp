/*
 * Ties an actor's life to its list: construction appends it, and destruction takes it off, tells
 * the listeners and then clears the safe pointers.
 */
#include "actors/Actor.h"

#include "actors/ActorList.h"

#include <algorithm>
#include <cmath>

Actor::Actor(ActorList& list) : m_owner(&list)
{
    // Derived parts are not built yet, so virtual calls must wait for CompleteRegistration.
    list.Append(*this);
}

Actor::~Actor()
{
    // Leave clears m_owner, so listeners see an actor that already has no list.
    if (m_owner)
        m_owner->Leave(*this);
    // Unlinked before it is told: a listener that does not remove itself
    // cannot keep the loop going.
    while (!m_listeners.empty()) {
        ActorDestructionListener* listener = m_listeners.front();
        m_listeners.erase(m_listeners.begin());
        listener->OnActorDestroyed(*this);
    }
    ClearSafePointers();
}

void Actor::GetGridRect(GridRect& out) const
{
    const WorldCoordinate::CellPair origin =
        m_owner ? m_owner->GetWorld().GetRenderOriginCell() : WorldCoordinate::CellPair{0, 0};
    // In origin cell 2 a local x of 50 m gives 2 * 36 + 2 = 74, so columns 73 to 75.
    const int32_t gx =
        int32_t(origin.x) * kGridSquaresPerCell + int32_t(std::trunc(GetLocalPosition().x / kGridSquareSize));
    const int32_t gy =
        int32_t(origin.y) * kGridSquaresPerCell + int32_t(std::trunc(GetLocalPosition().y / kGridSquareSize));
    out = GridRect{0, gx - 1, gx + 1, gy - 1, gy + 1};
}

int32_t Actor::OnShown()
{
    m_spatialShown = 1;
    return 2;
}

void Actor::OnHidden()
{
    m_spatialShown = 0;
}

void Actor::AddDestructionListener(ActorDestructionListener* listener)
{
    // Null and duplicates are ignored, so a listener is told once.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void Actor::RemoveDestructionListener(ActorDestructionListener* listener)
{
    const auto at = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (at != m_listeners.end())
        m_listeners.erase(at);
}
