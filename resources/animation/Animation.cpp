/*
 * Plays keyframed bone animation on a mesh. Open binds the animation's bone tree to the mesh bones
 * and registers the player with an AnimationUpdater, whose Update walks its players. Each player
 * turns seconds into frames, fires the events it passes and, when m_dirty is set, evaluates the
 * pose and hands the matrices to its target. Binding and posing visit the tree in the same order,
 * parent before children, and match their per-bone lists by position alone. Close takes the player
 * out of the updater again.
 */
#include "animation/Animation.h"

#include "animation/AnimationCache.h"
#include "animation/AnimationMaths.h"
#include "math/ZelMatrix3.h"
#include "meshes/HolvarIndexedMeshDefinition.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace animationplayer {

// Limits how often one FireAll repeats the events, so a jump over hundreds of loops can't flood
// the observers.
constexpr uint32_t kMaxEventPasses = 4;

void Log(const char* text)
{
    VoskLog::LogToCurrent(3, text);
}

Zel::Quaternion RotationOf(const float (&q)[4])
{
    return Zel::Quaternion{q[0], q[1], q[2], q[3]};
}

// The pose of one bone at time t from its keys (true when it has any).
bool Interpolate(const AnimationBone& bone, float t, bool looping, float last, float (&position)[3],
                 Zel::Quaternion& rotation)
{
    if (bone.keys.empty())
        return false;
    // Finds the first key at or after t; a negative t counts as 0. With keys at 0 and 10 and t =
    // 4.2, it looks for 5 and finds 10, which gives a weight of 4.2 / 10 = 0.42 below.
    const auto g = bone.keys.lower_bound(uint32_t(std::max(0.0f, std::ceil(t))));
    const AnimationKey* from;
    const AnimationKey* to;
    float l;
    if (g == bone.keys.end()) {
        const auto u = std::prev(bone.keys.end());
        const auto v = bone.keys.begin();
        // Past the last key a looping animation blends towards the first key of the next round.
        // With keys at 4 and 26 and a last frame of 30, the span is 30 + 4 - 26 = 8, so frame 28
        // has weight 2 / 8 = 0.25. The test for a positive span also keeps the division valid.
        const float span = last + float(v->first) - float(u->first);
        if (looping && bone.keys.size() >= 2 && span > 0.0f) {
            from = &u->second;
            to = &v->second;
            l = (t - float(u->first)) / span;
        } else {
            from = to = &u->second;
            l = 0.0f;
        }
    } else if (g == bone.keys.begin()) {
        from = to = &g->second;
        l = 0.0f;
    } else {
        const auto p = std::prev(g);
        from = &p->second;
        to = &g->second;
        // Keys in a map are distinct and ordered, so the divisor is above 0.
        l = (t - float(p->first)) / (float(g->first) - float(p->first));
    }
    for (int c = 0; c < 3; ++c)
        position[c] = (to->position[c] - from->position[c]) * l + from->position[c];
    Zel::Quaternion::Slerp(rotation, RotationOf(from->rotation), RotationOf(to->rotation), l);
    return true;
}

// Good for a single walk: index counts bones in visiting order and has to start at 0 for the root
// to meet the entries BindWalk made for it.
struct PoseWalk
{
    const std::vector<int32_t>& boneMap;
    const std::vector<Zel::Matrix4>& inverseBind;
    AnimationTarget* target;
    float time;
    bool looping;
    float last;
    bool useInverseBind;
    std::vector<Zel::Matrix4>& skinning;
    size_t index = 0;

    void Walk(const AnimationBone& bone, const Zel::Matrix4& parent)
    {
        // A bone without keys moves rigidly with its parent.
        Zel::Matrix4 matrix = parent;
        float position[3];
        Zel::Quaternion rotation;
        if (Interpolate(bone, time, looping, last, position, rotation))
            matrix = animmath::Multiply(parent, animmath::FromTranslationRotation(position, rotation));
        // Taken before the children are visited, and also for bones without keys or without a mesh
        // bone; skipping one would shift the entries of all bones after it.
        const size_t k = index++;
        if (k < boneMap.size() && k < inverseBind.size()) {
            const int32_t m = boneMap[k];
            // m is negative for an animation bone that the mesh doesn't have.
            if (m >= 0 && size_t(m) < skinning.size())
                skinning[size_t(m)] = useInverseBind ? animmath::Multiply(matrix, inverseBind[k]) : matrix;
            if (target)
                target->SetBoneMatrix(bone.name, animmath::Multiply(matrix, inverseBind[k]));
        }
        for (const AnimationBone& child : bone.children)
            Walk(child, matrix);
    }
};

// Adds exactly one entry to both lists for each animation bone, found or not, which keeps boneMap
// and inverseBind parallel.
struct BindWalk
{
    const HolvarIndexedMeshDefinition& lod;
    std::vector<int32_t>& boneMap;
    std::vector<Zel::Matrix4>& inverseBind;

    void Walk(const AnimationBone& bone, const Zel::Matrix4& parent)
    {
        Zel::Matrix4 accumulated = parent;
        const int32_t found = lod.FindBone(bone.name);
        boneMap.push_back(found);
        if (found >= 0) {
            const MeshBone& mesh = lod.bones[size_t(found)];
            Zel::Matrix3 rows;
            std::memcpy(rows.m, mesh.rotation, sizeof rows.m);
            Zel::Quaternion q;
            q.FromMatrix(rows);
            accumulated = animmath::Multiply(parent, animmath::FromTranslationRotation(mesh.position, q));
        }
        // Undoes the bind pose: multiplied by it, a bone still in its bind position gives
        // identity, so only movement away from that pose shifts the mesh. A bone missing from the
        // mesh uses its parent's.
        inverseBind.push_back(animmath::Inverse(accumulated));
        for (const AnimationBone& child : bone.children)
            Walk(child, accumulated);
    }
};

} // namespace animationplayer

void AnimationObserver::OnAnimationEvent(uint32_t, const Zel::PString&) {}

Animation::~Animation()
{
    ClearSafePointers();
    // The updater holds a plain pointer to this player, so it has to be taken out before the
    // memory goes.
    Close();
}

bool Animation::Open(AnimationUpdater* owner, AnimationResource* resource, AnimationTarget* target)
{
    // Also puts time, speed, pause and looping back to their defaults. Callers set them after
    // Open, and a failed Open leaves the player closed.
    Close();
    if (!target) {
        animationplayer::Log("Animation::Open> target node is not geometry");
        return false;
    }
    m_resource = CXAutoReference<AnimationResource>::Share(resource);
    if (!m_resource) {
        animationplayer::Log("Animation::Open> unable to open animation file");
        return false;
    }
    // Walks the tree of m_resource, which therefore has to be set by now; on failure it is dropped
    // again.
    if (!DetermineSkeletonBoneToInfluenceMapping(target->GetAnimatedLOD())) {
        m_resource = CXAutoReference<AnimationResource>();
        return false;
    }
    m_target = CXAutoReference<AnimationTarget>::Share(target);
    m_owner = owner;
    m_dirty = true;
    if (m_owner)
        m_owner->Add(this);
    return true;
}

bool Animation::OpenFile(AnimationUpdater* owner, HolvarAssetAccessor* accessor, const CXString& path,
                         AnimationTarget* target)
{
    // Holds the resource until Open has taken its own share. A failed load arrives there as null
    // and is reported there.
    CXAutoReference<AnimationResource> resource = GetAnimationResource(accessor, path);
    return Open(owner, resource.Get(), target);
}

void Animation::Close()
{
    // Add runs only after m_target is set, so an empty target means there is nothing to remove,
    // and a second Close does no harm.
    if (m_target && m_owner)
        m_owner->Remove(this);
    m_target = CXAutoReference<AnimationTarget>();
    m_resource = CXAutoReference<AnimationResource>();
    m_time = 0.0f;
    m_speed = 0.0f;
    m_paused = false;
    m_looping = true;
    m_boneMap.clear();
    m_undriven.clear();
    m_inverseBind.clear();
}

bool Animation::DetermineSkeletonBoneToInfluenceMapping(const HolvarIndexedMeshDefinition* lod)
{
    if (!lod) {
        animationplayer::Log("Animation::DetermineSkeletonBoneToInfluenceMapping> mesh is not animatable");
        return false;
    }
    m_useInverseBind = lod->hasSkinWeights;
    m_boneMap.clear();
    m_undriven.clear();
    m_inverseBind.clear();
    animationplayer::BindWalk walk{*lod, m_boneMap, m_inverseBind};
    walk.Walk(m_resource->GetRoot(), Zel::Matrix4::Identity());
    // Collects mesh bones that no animation bone maps to; EvaluatePose gives them identity.
    for (size_t i = 0; i < lod->bones.size(); ++i)
        if (std::find(m_boneMap.begin(), m_boneMap.end(), int32_t(i)) == m_boneMap.end())
            m_undriven.push_back(int32_t(i));
    return true;
}

// Frames count from 0: 30 frames end at 29.
float Animation::LastFrame() const
{
    const uint32_t frames = m_resource ? m_resource->GetFrameCount() : 0;
    return frames < 2 ? 0.0f : float(frames - 1);
}

// Clamps to the animation and fires no events, unlike Seek.
void Animation::SetTime(float time)
{
    if (!m_target)
        return;
    const float clamped = std::clamp(time, 0.0f, LastFrame());
    if (clamped != m_time) {
        m_time = clamped;
        m_dirty = true;
    }
}

void Animation::Fire(const AnimationEvent& event)
{
    // Observers may go while they are told: walk a copy.
    const std::set<AnimationObserver*> observers = m_observers;
    // The copy may hold an observer that an earlier one has just removed; the lookup in
    // m_observers skips it, since its pointer may be dead.
    for (AnimationObserver* observer : observers)
        if (m_observers.count(observer))
            observer->OnAnimationEvent(event.value, event.name);
}

// The starting frame is left out and the one reached is included, so adjoining steps don't fire an
// event twice. From 10 to 20 an event at 20 fires and one at 10 doesn't; from 20 back to 10 it is
// the other way round, latest first.
void Animation::FireEvents(float from, float to, bool forward)
{
    if (!m_resource)
        return;
    const auto& events = m_resource->GetEvents();
    if (forward) {
        for (const auto& [frame, event] : events)
            if (float(frame) > from && float(frame) <= to)
                Fire(event);
    } else {
        for (auto at = events.rbegin(); at != events.rend(); ++at)
            if (float(at->first) >= to && float(at->first) < from)
                Fire(at->second);
    }
}

void Animation::FireAll(bool forward, uint32_t passes)
{
    if (!m_resource)
        return;
    const auto& events = m_resource->GetEvents();
    for (uint32_t pass = 0; pass < std::min(passes, animationplayer::kMaxEventPasses); ++pass) {
        if (forward)
            for (const auto& entry : events)
                Fire(entry.second);
        else
            for (auto at = events.rbegin(); at != events.rend(); ++at)
                Fire(at->second);
    }
}

// Stops at either end and never wraps. Events go out before m_time changes.
void Animation::MoveTo(float time)
{
    if (!m_target)
        return;
    const float a = m_time;
    float b;
    if (time > a) {
        b = std::min(time, LastFrame());
        FireEvents(a, b, true);
    } else {
        b = std::max(time, 0.0f);
        FireEvents(a, b, false);
    }
    if (b != m_time) {
        m_time = b;
        m_dirty = true;
    }
}

// Runs to the end first, then wraps. With last frame 29, going from 25 to 65 fires the events up
// to 29, then one full pass (65 / 29 gives 2, less 1), and goes on from 0 to 65 - 58 = 7.
// Backwards from 5 to -35, it runs to 0, makes one full pass and goes from 29 down to 58 - 35 =
// 23.
void Animation::Seek(float time)
{
    if (time == m_time)
        return;
    MoveTo(time);
    const float t0 = m_time;
    const float d = LastFrame();
    // An animation of fewer than two frames has no length to wrap round:
    // its time stays at 0.
    if (m_looping && d > 0.0f && std::isfinite(time)) {
        if (time < 0.0f) {
            const float e = std::trunc(-time / d);
            FireAll(false,
                    e > float(animationplayer::kMaxEventPasses) ? animationplayer::kMaxEventPasses : uint32_t(e));
            m_time = d;
            MoveTo((e + 1.0f) * d + time);
        } else if (time >= d) {
            const float e = std::trunc(time / d);
            const float passes = e - 1.0f;
            // The cap is applied while the value is still a float, because converting one too
            // large for uint32_t is undefined.
            FireAll(true, passes > float(animationplayer::kMaxEventPasses) ? animationplayer::kMaxEventPasses
                                                                           : uint32_t(passes));
            m_time = 0.0f;
            MoveTo(time - e * d);
        }
    }
    // Needed when the wrap lands exactly on 0: MoveTo(0) then sees no change and leaves m_dirty
    // alone, although the time went from the last frame to 0.
    if (m_time != t0)
        m_dirty = true;
}

void Animation::Update(float seconds)
{
    // Time stands still while the player is disabled or hidden, so it doesn't catch up afterwards.
    if (!m_enabled || !m_visible)
        return;
    if (!(!m_paused && seconds * m_speed != 0.0f) && !m_dirty)
        return;
    if (m_resource)
        Seek(float(m_resource->GetFramesPerSecond()) * seconds * m_speed + m_time);
    if (m_dirty)
        ApplyAnimationToMesh();
}

void Animation::SetEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    // A change made by SetTime while disabled is shown at once, without waiting for the next
    // Update.
    if (m_enabled && m_visible && m_dirty)
        ApplyAnimationToMesh();
}

void Animation::SetVisible(bool on)
{
    if (on == m_visible)
        return;
    m_visible = on;
    if (m_enabled && m_visible && m_dirty)
        ApplyAnimationToMesh();
}

// Not a plain read: the walk also passes each bone's matrix to the target by name.
std::vector<Zel::Matrix4> Animation::EvaluatePose()
{
    const HolvarIndexedMeshDefinition* lod = m_target ? m_target->GetAnimatedLOD() : nullptr;
    if (!lod || !m_resource)
        return {};
    std::vector<Zel::Matrix4> skinning(lod->bones.size());
    animationplayer::PoseWalk walk{m_boneMap, m_inverseBind, m_target.Get(),   m_time,
                                   m_looping, LastFrame(),   m_useInverseBind, skinning};
    walk.Walk(m_resource->GetRoot(), Zel::Matrix4::Identity());
    for (int32_t bone : m_undriven)
        if (size_t(bone) < skinning.size())
            skinning[size_t(bone)] = Zel::Matrix4::Identity();
    return skinning;
}

void Animation::ApplyAnimationToMesh()
{
    const HolvarIndexedMeshDefinition* lod = m_target ? m_target->GetAnimatedLOD() : nullptr;
    if (!lod || !m_resource)
        return;
    if (!lod->skinned) {
        animationplayer::Log("Animation::ApplyAnimationToMesh> mesh was not loaded animated");
        return;
    }
    m_target->AttachInfluenceMatrices(EvaluatePose());
    // Cleared only once the matrices are attached, so after an early return the next Update tries
    // again.
    m_dirty = false;
}

void Animation::UpdateBounds()
{
    if (!m_target || !m_resource)
        return;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (const Zel::Matrix4& entry : m_inverseBind) {
        const float* m = entry.m;
        const float t[3] = {m[12], m[13], m[14]};
        for (int axis = 0; axis < 3; ++axis) {
            const float* column = m + 4 * axis;
            // For a matrix of rotation and translation, the negated product of the translation
            // with each rotation column gives back the bone's position in the bind pose.
            const float p = -(t[0] * column[0] + t[1] * column[1] + t[2] * column[2]);
            low[axis] = std::min(low[axis], p);
            high[axis] = std::max(high[axis], p);
        }
    }
    float minimum[3], maximum[3];
    if (!m_target->GetMeshBox(minimum, maximum))
        return;
    for (int axis = 0; axis < 3; ++axis) {
        // low and high start at 0, so the box can only grow. With the highest bone at 1.8, a top
        // of 0.2 becomes 2.0.
        minimum[axis] += low[axis];
        maximum[axis] += high[axis];
    }
    m_target->SetMeshBox(minimum, maximum);
}

void AnimationUpdater::Add(Animation* player)
{
    // The mutex is recursive because an observer told during Update may open or close a player on
    // the same thread, which comes back here or to Remove.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_players.insert(player);
}

void AnimationUpdater::Remove(Animation* player)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const auto at = m_players.find(player);
    if (at == m_players.end())
        return;
    // Erasing the entry the walk stands on would leave m_cursor dangling. It moves to the next
    // player instead, and m_stepped tells Update not to advance again, which would skip that
    // player.
    if (m_walking && at == m_cursor) {
        m_cursor = m_players.erase(at);
        m_stepped = true;
    } else {
        m_players.erase(at);
    }
}

void AnimationUpdater::Update(float seconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_walking)
        return; // a player's observer asked for another walk inside this one
    m_walking = true;
    m_cursor = m_players.begin();
    while (m_cursor != m_players.end()) {
        m_stepped = false;
        (*m_cursor)->Update(seconds);
        if (!m_stepped)
            ++m_cursor;
    }
    m_walking = false;
}

uint32_t AnimationUpdater::Count() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return uint32_t(m_players.size());
}
