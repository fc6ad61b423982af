/*
 * Ties the route editor's module to its world and caches the statistics setting, so showing
 * statistics reads a member instead of the settings.
 */
#include "module/Planner.h"

#include "ground/GroundWorldMember.h"
#include "index/AssetIndex.h"
#include "state/W2WorldState.h"

Planner::Planner(W2WorldState& world, ModuleClosePoster::Poster poster)
    : WorldEditor(&world, std::move(poster)), m_world(world), m_undo(world, GroundWorldMember::FindGround(world))
{
    m_showStats = ReadShowStats();
}

void Planner::OnChangeNotification(uint32_t flags)
{
    WorldEditor::OnChangeNotification(flags);
    if (flags & kSettingsChanged)
        m_showStats = ReadShowStats();
}

bool Planner::ReadShowStats()
{
    // The loaded check stands first: while it is false the setting is not looked up at all.
    return AssetIndex::Global().AreSettingsLoaded() && KOBGetSettingBool("general", "show-planner-stats", false);
}

void* Planner::GetUndoHistory() const
{
    return m_world.GetUndoHistory();
}
