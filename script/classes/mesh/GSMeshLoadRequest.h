#pragma once

#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"
#include "spec/SpecReference.h"
#include "text/CXString.h"

#include <cstdint>
#include <deque>
#include <mutex>

// A reference that watches a cached spec without keeping it in use and
// still knows the spec's KUID after the spec has gone. Made and copied under
// the spec lock; the safe pointer takes the kernel mutex inside it.
class SpecWeakReference
{
public:
    SpecWeakReference() = default;
    explicit SpecWeakReference(const SpecReference& spec);
    SpecWeakReference(const SpecWeakReference& other);
    SpecWeakReference& operator=(const SpecWeakReference& other);

    // One more use of the watched spec, or the empty reference once it has gone.
    SpecReference Lock() const;
    const KUID& GetKUID() const { return m_kuid; }
    bool Watches() const { return m_spec.Get() != nullptr; }
    bool operator<(const SpecWeakReference& other) const { return m_kuid < other.m_kuid; }

private:
    KUID m_kuid;
    CXSafePointer<MarrowinSpec> m_spec;
};

// The render plug-in's mesh loader as a request sees it; the render
// resources implement it.
class GSMeshLoader
{
public:
    virtual ~GSMeshLoader() = default;
    virtual void LoadAssetMesh(SpecWeakReference spec, uint32_t meshIndex, KUID kuid, CXString path, bool delayed) = 0;
};

// One deferred mesh load: a bound call of the loader's LoadAssetMesh. Each
// request, and each copy, holds one use of its spec for its whole life, so a
// waiting request keeps the spec loaded; running it leaves its values in
// place.
class GSMeshLoadRequest
{
public:
    GSMeshLoadRequest(GSMeshLoader* loader, const SpecReference& spec, uint32_t meshIndex, const KUID& kuid,
                      const CXString& path, bool delayed);
    GSMeshLoadRequest(const GSMeshLoadRequest& other) = default;
    GSMeshLoadRequest& operator=(const GSMeshLoadRequest& other) = default;

    void Run() const;

    GSMeshLoader* loader;
    SpecReference spec;
    uint32_t meshIndex;
    KUID kuid;
    CXString path;
    bool delayed;
};

// The loader thread's command queue of requests: posted in order, taken out
// and run one at a time with the lock released. A closed queue takes nothing.
class GSMeshLoadQueue
{
public:
    // False (and nothing kept) once closed.
    bool Post(const GSMeshLoadRequest& request);
    // Runs what was queued, in order; how many ran.
    size_t RunQueued();
    void Close();
    size_t Count();

private:
    std::mutex m_lock;
    std::deque<GSMeshLoadRequest> m_requests;
    bool m_closed = false;
};
