#pragma once

#include "animation/AnimationResource.h"
#include "math/ZelMatrix4.h"
#include "memory/CXAutoReference.h"
#include "memory/CXSafePointer.h"
#include "memory/DynamicReferenceCount.h"
#include "text/CXString.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class AnimationUpdater;
class HolvarAssetAccessor;
class HolvarIndexedMeshDefinition;

// What a player animates: a geometry node of the render client showing a
// mesh. The render client's node sits above this layer, so the object that
// owns the node hands the player an adapter over it. Calls come from the
// world-state thread.
class AnimationTarget : public DynamicReferenceCount
{
public:
    // The first level of detail of the node's mesh as loaded (bones, skinned
    // and has-skin-weights flags); null without a mesh or level.
    virtual const HolvarIndexedMeshDefinition* GetAnimatedLOD() const = 0;
    // The node's per-bone matrix table (find or insert by bone name), which
    // attachment points on animated meshes follow.
    virtual void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) = 0;
    // A new influence buffer holding one matrix per bone of the level,
    // attached to the node in place of the previous one.
    virtual void AttachInfluenceMatrices(std::vector<Zel::Matrix4> matrices) = 0;
    // The mesh's current bounds as an axis-aligned box; false without a mesh.
    virtual bool GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const = 0;
    virtual void SetMeshBox(const float (&minimum)[3], const float (&maximum)[3]) = 0;
};

// Receives the events a player passes. The base does nothing.
class AnimationObserver
{
public:
    virtual ~AnimationObserver() = default;
    virtual void OnAnimationEvent(uint32_t value, const Zel::PString& name);
};

// Plays one animation on one target: the animation's bones are matched to
// the mesh's by name, the time (in frames, 0 to frame count - 1) advances by
// Update, the events the time passes go to the observers, and the pose (one
// matrix per mesh bone, parent-first, times the inverse bind when the mesh
// has skin weights) goes to the target whenever it changed. Used on the
// world-state thread; the owner's updater advances every opened player.
class Animation : public CXSafePointerTarget
{
public:
    Animation() = default;
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Closes first; false (logged) when the target or resource is missing or
    // the mesh cannot be animated. With an owner the player joins its updater.
    bool Open(AnimationUpdater* owner, AnimationResource* resource, AnimationTarget* target);
    // The resource through the animation cache.
    bool OpenFile(AnimationUpdater* owner, HolvarAssetAccessor* accessor, const CXString& path,
                  AnimationTarget* target);
    void Close();
    bool IsOpen() const { return m_target && m_resource; }

    float GetTime() const { return m_time; }
    // Clamped to the frames, without events or wrapping.
    void SetTime(float time);
    // Moves the time, firing the events passed (forward: after the old time
    // up to the new; backward: from the new up to before the old).
    void MoveTo(float time);
    // MoveTo, wrapping around the ends when looping (each full length passed
    // fires every event once more, at most 4 passes a call).
    void Seek(float time);
    void Update(float seconds);
    void SetEnabled(bool on);
    void SetVisible(bool on);
    // Widens the target mesh's bounds by the reach of the bones.
    void UpdateBounds();
    void ApplyAnimationToMesh();

    void SetSpeed(float speed) { m_speed = speed; }
    float GetSpeed() const { return m_speed; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    void SetLooping(bool looping) { m_looping = looping; }
    bool IsLooping() const { return m_looping; }
    bool IsEnabled() const { return m_enabled; }
    bool IsVisible() const { return m_visible; }
    bool IsDirty() const { return m_dirty; }

    void AddObserver(AnimationObserver* observer) { m_observers.insert(observer); }
    void RemoveObserver(AnimationObserver* observer) { m_observers.erase(observer); }

    AnimationResource* GetResource() const { return m_resource.Get(); }
    const std::vector<int32_t>& GetBoneMap() const { return m_boneMap; }
    const std::vector<int32_t>& GetUndrivenBones() const { return m_undriven; }
    const std::vector<Zel::Matrix4>& GetInverseBind() const { return m_inverseBind; }
    bool UsesInverseBind() const { return m_useInverseBind; }
    // The pose at the current time, one matrix per bone of the level (what
    // ApplyAnimationToMesh sends); empty while closed.
    std::vector<Zel::Matrix4> EvaluatePose();

private:
    bool DetermineSkeletonBoneToInfluenceMapping(const HolvarIndexedMeshDefinition* lod);
    float LastFrame() const;
    void FireEvents(float from, float to, bool forward);
    void FireAll(bool forward, uint32_t passes);
    void Fire(const AnimationEvent& event);

    AnimationUpdater* m_owner = nullptr;
    CXAutoReference<AnimationTarget> m_target;
    CXAutoReference<AnimationResource> m_resource;
    float m_time = 0.0f;
    float m_speed = 0.0f;
    bool m_paused = false;
    bool m_looping = true;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_dirty = true;
    std::set<AnimationObserver*> m_observers;
    bool m_useInverseBind = true;
    std::vector<int32_t> m_boneMap;
    std::vector<int32_t> m_undriven;
    std::vector<Zel::Matrix4> m_inverseBind;
};

// The players of one world, advanced once a world frame in address order.
// The mutex is held for the whole walk and is re-entrant, so an observer
// may open or close players while it runs; a player removed during the walk
// is never reached again, one added after the walk's place is reached.
class AnimationUpdater
{
public:
    void Add(Animation* player);
    void Remove(Animation* player);
    void Update(float seconds);
    uint32_t Count() const;

private:
    mutable std::recursive_mutex m_lock;
    std::set<Animation*> m_players;
    std::set<Animation*>::iterator m_cursor = m_players.end();
    bool m_walking = false;
    bool m_stepped = false;
};
