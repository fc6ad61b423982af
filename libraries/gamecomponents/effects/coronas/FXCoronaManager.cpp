/*
 * Turns the owners' requests into changes to two shared tables: the set of all registered coronas,
 * and the map of chunks keyed by texture instance. The Post methods queue the work, and the
 * private methods carry it out on the manager's thread. UpdateCoronas walks both tables, first the
 * coronas and then the chunks.
 */
#include "coronas/FXCoronaManager.h"

#include "environment/EnvironmentWorld.h"

#include <chrono>
#include <condition_variable>

FXCoronaManager::FXCoronaManager(EnvironmentWorld& world, HolvarRenderCommandThread* worldThread,
                                 W2RenderOrigin* origin)
    : HolvarRenderCommandThread(CXString("FXCoronaManager")), W2RenderOriginObserver(worldThread, origin),
      m_world(&world)
{
    SetRunMode(false, 1000);
}

// The posted commands hold a plain pointer to this manager, so its thread must have stopped before
// the tables are emptied.
FXCoronaManager::~FXCoronaManager()
{
    StopFrameLoop();
    Close();
    StopAndWait();
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_chunks.clear();
    m_coronas.clear();
}

// The command keeps its own counted reference, so the corona lives until it has run, even if the
// owner lets go first.
void FXCoronaManager::PostRegister(const CXAutoReference<FXCorona>& corona)
{
    Post([this, corona] { RegisterCorona(corona); }, this);
}

void FXCoronaManager::PostUnregister(const CXAutoReference<FXCorona>& corona)
{
    Post([this, corona] { UnregisterCorona(corona); }, this);
}

void FXCoronaManager::PostUpdateTexture(const CXAutoReference<FXCorona>& corona, const KUID& texture)
{
    Post([this, corona, texture] { UpdateCoronaTexture(corona, texture); }, this);
}

bool FXCoronaManager::Flush()
{
    struct Done
    {
        std::mutex lock;
        std::condition_variable ran;
        bool done = false;
    };
    // Shared with the command, which may still run after the wait has timed out and this call has
    // returned.
    auto done = std::make_shared<Done>();
    if (!Post(
            [done] {
                std::lock_guard<std::mutex> hold(done->lock);
                done->done = true;
                done->ran.notify_all();
            },
            this))
        return false;
    std::unique_lock<std::mutex> wait(done->lock);
    return done->ran.wait_for(wait, std::chrono::seconds(5), [&] { return done->done; });
}

// The lock is open during Init, but an unregistration can't slip in between, since it runs on this
// same thread. A corona whose Init gives no texture stays in m_coronas, updated but in no chunk,
// until it is unregistered.
void FXCoronaManager::RegisterCorona(const CXAutoReference<FXCorona>& corona)
{
    if (!IsCurrentThread() || !corona || !m_enabled.load())
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_coronas.insert(corona);
    }
    CXAutoReference<ClientTexture> texture = corona->Init();
    if (!texture)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The raw pointer is a sound key because the chunk holds a reference to its texture for as
    // long as the entry exists.
    std::unique_ptr<FXCoronaChunk>& chunk = m_chunks[texture.Get()];
    if (!chunk)
        chunk = std::make_unique<FXCoronaChunk>(texture.Get(), *m_world);
    chunk->AddCorona(corona.Get());
}

// Unlike registration, this ignores m_enabled, so coronas registered earlier can still leave after
// the manager is disabled.
void FXCoronaManager::UnregisterCorona(const CXAutoReference<FXCorona>& corona)
{
    if (!IsCurrentThread() || !corona)
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_coronas.erase(corona);
    ClientTexture* texture = corona->GetTextureInstance();
    if (!texture)
        return;
    const auto found = m_chunks.find(texture);
    if (found != m_chunks.end() && found->second->RemoveCorona(corona.Get()))
        m_chunks.erase(found);
}

void FXCoronaManager::UpdateCoronaTexture(const CXAutoReference<FXCorona>& corona, const KUID& texture)
{
    if (!IsCurrentThread() || !corona || !m_enabled.load())
        return;
    // Must come before SetTexture, because the old chunk is found through the corona's current
    // texture instance.
    UnregisterCorona(corona);
    corona->SetTexture(texture);
    RegisterCorona(corona);
}

void FXCoronaManager::UpdateCoronas(float dt)
{
    if (!m_enabled.load())
        return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const WorldCoordinate camera = m_world->GetCameraCoordinate();
    const WorldCoordinate::CellPair origin = m_world->GetRenderOriginCell();
    const Zel::Vector3 at{float(int32_t(camera.cellX) - origin.x) * WorldCoordinate::kCellSize + camera.x,
                          float(int32_t(camera.cellY) - origin.y) * WorldCoordinate::kCellSize + camera.y, camera.z};
    const Zel::Quaternion orientation = m_world->GetCameraOrientation();
    // Forward is (0, 0, -1) turned by the camera's rotation (q v q*).
    const float x = orientation.x, y = orientation.y, z = orientation.z, w = orientation.w;
    // The identity rotation (0, 0, 0, 1) gives (0, 0, -1); a quarter turn about x, with x = w =
    // 0.7071, gives (0, 1, 0).
    const Zel::Vector3 forward{-(2 * (x * z + w * y)), -(2 * (y * z - w * x)), -(1 - 2 * (x * x + y * y))};
    // Coronas update before the chunks rebuild, because Rebuild copies their colour, position and
    // visibility into the records.
    for (const CXAutoReference<FXCorona>& corona : m_coronas)
        corona->Update(dt, at, orientation, forward);
    for (auto& [texture, chunk] : m_chunks)
        chunk->Rebuild();
}

void FXCoronaManager::OnRenderOriginMoved(const Zel::Vector3& shift)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& [texture, chunk] : m_chunks)
        chunk->OnOriginMoved(shift);
}

size_t FXCoronaManager::CountCoronas() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_coronas.size();
}

size_t FXCoronaManager::CountChunks() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_chunks.size();
}

// The lock ends with the call, so a later unregistration can destroy the chunk behind the returned
// pointer.
FXCoronaChunk* FXCoronaManager::FindChunk(ClientTexture* texture) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto found = m_chunks.find(texture);
    return found == m_chunks.end() ? nullptr : found->second.get();
}
