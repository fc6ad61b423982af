#pragma once

#include "animation/AnimationResource.h"
#include "memory/CXAutoReference.h"
#include "text/CXString.h"

#include <functional>

class HolvarAssetAccessor;

// The process's animation cache: one AnimationResource per (asset location,
// file), loaded once and shared. A get loads on the calling thread; a
// request queues the load for the housekeeping thread, which loads one
// queued file a turn and calls the requesters back; resources nobody else
// holds for more than 10 s are dropped by the housekeeping. A resource whose
// load failed is kept and handed out like any other.
//
// One re-entrant lock guards the entries, their waiters and the queue;
// loads always run outside it, callbacks inside it (on the requesting
// thread when the file is cached, else on the housekeeping thread). Its
// clock is the kernel's (CXUnixTimeMillis).

inline constexpr int64_t kAnimationIdleMillis = 10000;

// Receives the resource a request asked for.
using AnimationCallback = std::function<void(const CXAutoReference<AnimationResource>&)>;

// Null without an accessor or a path.
CXAutoReference<AnimationResource> GetAnimationResource(HolvarAssetAccessor* accessor, const CXString& path);
// False without an accessor or a path. requester only names whose callback
// it is (a second request of the same requester replaces its callback);
// a cached file calls back before the request returns.
bool RequestAnimationResource(const void* requester, HolvarAssetAccessor* accessor, const CXString& path,
                              AnimationCallback callback);
// The requester's callbacks go from every entry (it is going away).
void CancelAnimationRequests(const void* requester);
// Loads the oldest queued request and calls its waiters.
void ProcessAnimationLoadRequest();
// Every housekeeping turn with false (one queued load, then the purge);
// with true everything not held elsewhere goes and nothing loads.
void AnimationCacheHousekeeping(bool purgeAll);
// At shutdown: entries not held elsewhere go, whatever their age.
void PurgeAnimationCache();

// Entries and queued loads now (diagnostics and tests).
uint32_t CountAnimationCacheEntries();
uint32_t CountQueuedAnimationLoads();
