#pragma once

#include "kuid/KUID.h"
#include "text/ZelPString.h"

#include <atomic>
#include <cstdint>

class W2WorldState;

// The part of a spec that can load its meshes and derived data ahead of use.
// Initialisation asks for it (RequestPrecache); PrecacheNow then runs the
// spec's Precache once, on the precache manager's private world thread,
// while the asking thread waits. A second PrecacheNow without a new request
// does nothing; the request is taken with one atomic exchange, so two
// threads never both run it.
//
// Any thread may call PrecacheNow (see PrecacheManager for the locks).
class PrecacheInstance
{
public:
    static constexpr uint8_t kPrecacheRequested = 0x01;

    PrecacheInstance() = default;
    PrecacheInstance(const PrecacheInstance&) = delete;
    PrecacheInstance& operator=(const PrecacheInstance&) = delete;
    virtual ~PrecacheInstance() = default;

    // The spec's own work, on the precache world's thread (or inline on it).
    virtual void Precache(W2WorldState* world) = 0;
    virtual KUID GetKUID() const = 0;
    virtual Zel::PString GetKUIDText() const { return GetKUID().ToString(); }

    void RequestPrecache() { m_precacheFlags.fetch_or(kPrecacheRequested); }
    bool IsPrecacheRequested() const { return (m_precacheFlags.load() & kPrecacheRequested) != 0; }
    void PrecacheNow();

private:
    std::atomic<uint8_t> m_precacheFlags{0};
};
