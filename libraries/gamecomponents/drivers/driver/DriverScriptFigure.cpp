/*
 * Seats a visible figure at the first unoccupied driver point of the vehicle, opens the order menu
 * and answers the messages that come back from it. The figure and menu pointers double as state: a
 * set figure makes another attach do nothing, and a set menu blocks a second one until its close
 * message clears it. Joining the driver list registers the replication node, and leaving removes
 * it.
 */
#include <string>

#include "driver/DriverScript.h"
#include "train/TrainVehicle.h"

// The figure on the vehicle, the order menu, the driver's message recipient
// and its replication node's registration.
namespace DriverScriptFigureLocal {

// A vehicle has a handful of driver points at most; the search stops at the first missing one.
constexpr int kMaxFigurePoints = 64;

} // namespace DriverScriptFigureLocal

void DriverScript::AttachFigure()
{
    if (!m_vehicle || m_figure)
        return;
    for (int n = 0; n < DriverScriptFigureLocal::kMaxFigurePoints; ++n) {
        const std::string point = "a.driver" + std::to_string(n);
        bool occupied = false;
        // With a.driver0 occupied and a.driver1 free, the figure goes to a.driver1; if a.driver1
        // is missing, no figure is made.
        if (!m_world.FindFigurePoint(*m_vehicle, point, occupied))
            return;
        if (occupied)
            continue;
        m_figure = m_world.CreateFigure(*this, *m_vehicle, point,
                                        m_world.SeatsDriverSitting(*m_vehicle) ? "sitting" : "standing");
        return;
    }
}

void DriverScript::RemoveFigure()
{
    m_figure.reset();
}

void DriverScript::OpenOrderMenu(int32_t x, int32_t y, TrainVehicle* vehicle)
{
    if (m_orderMenu || !m_world.IsOrderMenuAllowed())
        return;
    m_orderMenu = m_world.OpenOrderMenu(*this, vehicle, x, y);
}

int32_t DriverScript::HandleMessage(const std::string& major, const void* source, TrainVehicle* payload)
{
    if (major == "target-selected") {
        if (!payload || !payload->HasEngine() || !SetVehicle(payload, Source::Local))
            m_world.PlayInterfaceSound("cancel");
        // 0 marks the message as consumed, even when the pick was refused; 1 leaves it to others.
        return 0;
    }
    if (m_orderMenu && source == m_orderMenu && (major == "pipe-closed" || major == "close")) {
        m_orderMenu = nullptr;
        return 0;
    }
    return 1;
}

void DriverScript::OnAddToList()
{
    m_world.AddReplicationNode(*this);
    if (m_world.HasReplicationManager() && !m_world.IsMultiplayerConnected() && m_world.HasAuthority(*this) &&
        m_owner.empty())
        m_owner = m_world.GetLocalPlayerName();
}

void DriverScript::OnRemoveFromList()
{
    m_world.RemoveReplicationNode(*this);
}

void DriverScript::OnOwnerChanged()
{
    m_world.PostScriptMessage(*this, "DriverCharacter", "OwnerChanged");
}
