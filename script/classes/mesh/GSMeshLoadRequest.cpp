/*
 * Defers mesh loads through a locked queue. A waiting request holds a use of its spec, but Run
 * hands the loader only a SpecWeakReference, which the loader must Lock to use the spec.
 */
#include "mesh/GSMeshLoadRequest.h"

#include "manager/SpecsManager.h"

SpecWeakReference::SpecWeakReference(const SpecReference& spec)
{
    // This is a plain mutex, so a thread that already holds the spec lock must not make or copy a
    // weak reference.
    std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
    m_spec = spec.Get();
    // Copied now because the pointer can no longer supply it once the spec has gone.
    if (m_spec.Get())
        m_kuid = m_spec.Get()->GetKUID();
}

SpecWeakReference::SpecWeakReference(const SpecWeakReference& other)
{
    std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
    m_spec = other.m_spec;
    m_kuid = other.m_kuid;
}

SpecWeakReference& SpecWeakReference::operator=(const SpecWeakReference& other)
{
    if (&other != this) {
        std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
        m_spec = other.m_spec;
        m_kuid = other.m_kuid;
    }
    return *this;
}

SpecReference SpecWeakReference::Lock() const
{
    // The specs mutex keeps the manager from destroying the spec between
    // reading the pointer and counting the use (which takes the spec lock).
    std::lock_guard<std::recursive_mutex> hold(SpecsManager::SpecsMutex());
    return SpecReference(m_spec.Get());
}

GSMeshLoadRequest::GSMeshLoadRequest(GSMeshLoader* meshLoader, const SpecReference& held, uint32_t index,
                                     const KUID& asset, const CXString& file, bool isDelayed)
    : loader(meshLoader), spec(held), meshIndex(index), kuid(asset), path(file), delayed(isDelayed)
{
}

void GSMeshLoadRequest::Run() const
{
    if (loader)
        loader->LoadAssetMesh(SpecWeakReference(spec), meshIndex, kuid, path, delayed);
}

bool GSMeshLoadQueue::Post(const GSMeshLoadRequest& request)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed)
        return false;
    m_requests.push_back(request);
    return true;
}

size_t GSMeshLoadQueue::RunQueued()
{
    size_t ran = 0;
    for (;;) {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_requests.empty())
            return ran;
        GSMeshLoadRequest request = m_requests.front();
        m_requests.pop_front();
        // Released before the load, so the loader may post to this queue without deadlock.
        // Requests posted meanwhile are run by this same call, which ends only when it finds the
        // queue empty.
        hold.unlock();
        request.Run();
        ++ran;
    }
}

// Waiting requests are dropped without running; one that RunQueued has already taken out still
// finishes.
void GSMeshLoadQueue::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_closed = true;
    m_requests.clear();
}

size_t GSMeshLoadQueue::Count()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests.size();
}
