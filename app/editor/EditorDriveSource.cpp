/*
 * Turns the options into a route and, where one is wanted, a session, and opens EditorGameModule
 * on them; a new route needs neither. LoadContent rewrites the same options, so the next planner
 * opens what was loaded last.
 */
#include "EditorDriveSource.h"

#include "EditorGameModule.h"

#include "assetapi/KOBAssetData.h"
#include "log/ZelLogChannel.h"

std::unique_ptr<game::GameModule> EditorDriveSource::OpenPlanner(game::GameSessionWorld& world, bool sessionMode,
                                                                 int32_t width, int32_t height, std::string& error)
{
    const KUID session = m_options.session.IsNull() ? kSampleSession : m_options.session;
    KUID route = m_options.route;
    // A route in the options wins. Otherwise the session's config supplies it through its map-kuid
    // tag; an unassigned or null config leaves the route null and ends in the same error as a
    // missing tag.
    if (route.IsNull()) {
        const TagContainer config = KOBGetAssetConfig(session);
        if (config.IsAssigned() && !config.IsNull())
            route = config.GetAsKUID(TagContainer::MakeTagName("map-kuid"), KUID::Null());
        if (route.IsNull()) {
            error = "the session " + std::string(session.ToString().TextOrEmpty()) + " names no installed route";
            return nullptr;
        }
    }
    // A session named by the launch is loaded with its route; the sample one only to edit it.
    const bool withSession = sessionMode || !m_options.session.IsNull();
    Zel::LogProgress("EditorDriveSource::OpenPlanner> %s%s", route.ToString().TextOrEmpty(),
                     withSession ? " with its session" : "");
    // With no session named and sessionMode false, the sample session has supplied just its route,
    // and a null session is passed on.
    return EditorGameModule::Open(world, route, withSession ? session : KUID::Null(), m_options.shaderFolder, width,
                                  height, error);
}

std::unique_ptr<game::GameModule> EditorDriveSource::OpenNewRoute(game::GameSessionWorld& world, int32_t width,
                                                                  int32_t height, std::string& error)
{
    Zel::LogProgress("EditorDriveSource::OpenNewRoute> a new route");
    return EditorGameModule::OpenNew(world, m_options.shaderFolder, width, height, error);
}
