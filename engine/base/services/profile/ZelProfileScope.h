#pragma once

#include <cstdint>

#include "profile/ZelProfileGroups.h"
#include "profile/ZelProfilePoint.h"

namespace Zel {

// One execution of a profiled region, as a local object. While the point's
// group is enabled and the profiler is not paused, it becomes the thread's
// current scope and records, at its end, its self time (elapsed time less the
// time of nested regions), a call and the longest call into the point's
// statistics for the thread and the current frame slot. Otherwise it costs a
// mask test. Whether it records is decided once, at construction.
class ProfileScope
{
public:
    explicit ProfileScope(ProfilePoint& point);
    ~ProfileScope();
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    // Registers the point on its first recorded execution and starts timing
    // when it has an identifier.
    static void Begin(ProfileScope* scope, ProfilePoint* point);
    // Adds the execution to the point's record.
    static void End(ProfileScope* scope, ProfilePoint* point);

    // -1 when this execution is not recorded.
    int32_t ThreadIndex() const { return m_threadIndex; }
    ProfileScope* Parent() const { return m_parent; }
    int64_t ChildTime() const { return m_childTime; }

    // The calling thread's current scope and nesting depth.
    static ProfileScope* Current();
    static int32_t Depth();

private:
    ProfilePoint* m_point;
    ProfileScope* m_parent = nullptr;
    int64_t m_childTime = 0;
    int64_t m_start = 0;
    int32_t m_threadIndex = -1;
};

} // namespace Zel

#define ZEL_PROFILE_JOIN2(a, b) a##b
#define ZEL_PROFILE_JOIN(a, b) ZEL_PROFILE_JOIN2(a, b)
// Profiles the rest of the enclosing block as the region name in group.
#define ZEL_PROFILE_SCOPE(name, group)                                                                                 \
    static ::Zel::ProfilePoint ZEL_PROFILE_JOIN(zelProfilePoint, __LINE__)(name, __FILE__, group);                     \
    ::Zel::ProfileScope ZEL_PROFILE_JOIN(zelProfileScope, __LINE__)(ZEL_PROFILE_JOIN(zelProfilePoint, __LINE__))
