#pragma once

#include "coronas/FXCorona.h"
#include "coronas/FXCoronaChunk.h"
#include "kuid/KUID.h"
#include "origin/W2RenderOriginObserver.h"
#include "thread/HolvarRenderCommandThread.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

class EnvironmentWorld;
class W2RenderOrigin;

// Every registered corona of one world, grouped by texture into chunks that
// each draw in one call. Its own thread ("FXCoronaManager") runs only the
// posted commands (register, unregister, change texture); the world-state
// thread runs the per-frame update inside its render fence; origin moves
// arrive on the world's command thread. One mutex serialises them all; the
// texture load of a registration runs outside it.
//
// Lock order: the manager's mutex, then the global reference lock.
class FXCoronaManager : public HolvarRenderCommandThread, public W2RenderOriginObserver
{
public:
    FXCoronaManager(EnvironmentWorld& world, HolvarRenderCommandThread* worldThread, W2RenderOrigin* origin);
    ~FXCoronaManager() override;

    // Set by the world: only a world made for the game window draws coronas.
    void SetEnabled(bool enabled) { m_enabled.store(enabled); }
    bool IsEnabled() const { return m_enabled.load(); }

    // Commands, posted by owners; each runs on the manager's thread.
    void PostRegister(const CXAutoReference<FXCorona>& corona);
    void PostUnregister(const CXAutoReference<FXCorona>& corona);
    void PostUpdateTexture(const CXAutoReference<FXCorona>& corona, const KUID& texture);
    // Runs every command posted before it; false after 5 s.
    bool Flush();

    // The world's in-fence update.
    void UpdateCoronas(float dt);
    void OnRenderOriginMoved(const Zel::Vector3& shift) override;

    size_t CountCoronas() const;
    size_t CountChunks() const;
    // The chunk of a texture instance, or null (under the caller's care).
    FXCoronaChunk* FindChunk(ClientTexture* texture) const;

private:
    void RegisterCorona(const CXAutoReference<FXCorona>& corona);
    void UnregisterCorona(const CXAutoReference<FXCorona>& corona);
    void UpdateCoronaTexture(const CXAutoReference<FXCorona>& corona, const KUID& texture);

    EnvironmentWorld* m_world;
    mutable std::recursive_mutex m_lock;
    std::set<CXAutoReference<FXCorona>, FXCoronaOrder> m_coronas;
    std::map<ClientTexture*, std::unique_ptr<FXCoronaChunk>> m_chunks;
    std::atomic<bool> m_enabled{true};
};
