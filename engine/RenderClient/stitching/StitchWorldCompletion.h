#pragma once

// Something an owner wants done once everything queued for it has become
// visible: the destructor is the action (showing or removing the owner's
// ordinary meshes, say). The world deletes it when its batch is ready.
class StitchWorldCompletion
{
public:
    explicit StitchWorldCompletion(const void* owner) : m_owner(owner) {}
    virtual ~StitchWorldCompletion() = default;
    StitchWorldCompletion(const StitchWorldCompletion&) = delete;
    StitchWorldCompletion& operator=(const StitchWorldCompletion&) = delete;

    // Whether the owner's own condition holds (its meshes are loaded, say).
    virtual bool IsReady() { return true; }

    const void* GetOwner() const { return m_owner; }
    bool IsFired() const { return m_fired; }
    void MarkFired() { m_fired = true; }

private:
    const void* m_owner;
    bool m_fired = false;
};
