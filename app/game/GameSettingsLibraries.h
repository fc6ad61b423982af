#pragma once

#include "kuid/KUID.h"
#include "settings/SettingsServices.h"

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class W2WorldState;

namespace game {

// Runs body where a module's world lives, with that world, and waits; false
// when it ran nothing (the module has no world, or it has gone).
using GameWorldRunner = std::function<bool(const std::function<void(W2WorldState&)>& body)>;

// The world a settings window's library pages reach: the module running
// when it was asked for (serial tells one module's world from the next).
struct GameModuleWorld
{
    uint64_t serial = 0;
    GameWorldRunner run;
};

// One settings page's script library in a module's world: the world's
// library object of the asset (its script context's, made and started on
// first use). Its state is the library's saved record (its properties
// container, as a saved game keeps it), written and read back where the
// world lives; its page is the library's property page, built by its
// script into the page's browser, every call run in the world. Once the
// module has gone, nothing runs and the page is empty.
class GameSettingsLibrary final : public SettingsLibrary
{
public:
    GameSettingsLibrary(GameWorldRunner run, const KUID& kuid) : m_run(std::move(run)), m_kuid(kuid) {}

    void WriteState(CXStream& stream) override;
    void ReadState(CXStream& stream) override;
    std::unique_ptr<PropertyObjectScript> MakePageScript(IBrowser& page) override;
    // Taken and let go in the library's world; a hold whose world has gone
    // lets go of nothing (the world's context freed the instance with it).
    std::shared_ptr<void> HoldScriptInstance() override;

    // Whether the world has a library of the asset whose script did not fail.
    static bool Exists(const GameWorldRunner& run, const KUID& kuid);

private:
    GameWorldRunner m_run;
    KUID m_kuid;
};

// The settings pages of the in-game settings window: the installed
// libraries of category "SLIB;#GSET" (local, available, enabled, listed,
// not obsolete, in the order the search gives them), and for each page the
// library of the module's world at the time it is asked for. The objects
// handed out live as long as this; each is bound to its module's world.
class GameSettingsLibraries
{
public:
    explicit GameSettingsLibraries(std::function<GameModuleWorld()> world) : m_world(std::move(world)) {}

    static std::vector<KUID> FindSettingsLibraries();
    // Null when the module's world has no such library.
    SettingsLibrary* GetScriptLibrary(const KUID& kuid);

private:
    std::function<GameModuleWorld()> m_world;
    std::map<std::tuple<uint64_t, int32_t, int32_t, int32_t>, std::unique_ptr<GameSettingsLibrary>> m_libraries;
};

} // namespace game
