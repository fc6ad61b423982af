/*
 * Reads an interior asset's cameras and flags, and decides when the cab interior exists, is active
 * and locks the owner's cab view. Camera use is counted: a positive count takes the lock and
 * creates the interior, and a count back at zero goes through ReleaseInterior. Attachment is
 * tracked separately in m_attached, so a camera may attach before there is an interior. The owner
 * is held by reference and called from the destructor, so it must outlive this object.
 */
#include "cab/CabInteriorUse.h"

#include <string>

InteriorCameras InteriorCameras::Read(const TagContainer& config)
{
    InteriorCameras out;
    const TagContainer list = config.GetSoup(Zel::PString("cameralist"));
    if (list.GetTagCount() > 0) {
        for (uint64_t i = 0; i < list.GetTagCount(); ++i) {
            std::vector<float> v;
            const std::string tag = "camera" + std::to_string(i);
            // The upper limit of 5 also protects Entry::values, which has exactly five slots.
            if (!list.GetFloatArray(Zel::PString(tag.c_str()), v) || v.size() < 3 || v.size() > 5)
                break;
            Entry e;
            for (size_t k = 0; k < v.size(); ++k)
                e.values[k] = v[k];
            out.cameras.push_back(e);
        }
        const int32_t d = config.GetInt(Zel::PString("cameradefault"), 0);
        // Checked against the cameras kept, not the tags listed: with two valid cameras, a default
        // of 3 becomes 0.
        out.defaultCamera = d < 0 || size_t(d) >= out.cameras.size() ? 0 : d;
    }
    if (out.cameras.empty()) {
        Entry e;
        std::vector<float> v;
        if (config.GetFloatArray(Zel::PString("camera"), v) && v.size() == 3)
            for (size_t k = 0; k < 3; ++k)
                e.values[k] = v[k];
        out.cameras.push_back(e);
        out.defaultCamera = 0;
    }
    return out;
}

InteriorSpecParams InteriorSpecParams::Read(const TagContainer& config)
{
    InteriorSpecParams out;
    out.cabinVisibleFromOutside = config.GetBool(Zel::PString("cabin-visible-from-outside"), false);
    out.outsideVisibleFromCabin = config.GetBool(Zel::PString("outside-visible-from-cabin"), false);
    out.enableShadowsInCab = config.GetBool(Zel::PString("enable-shadows-in-cab"), false);
    const std::string type = config.GetString(Zel::PString("interior-controls-type")).TextOrEmpty();
    out.controlsType = type == "none" ? 0 : type == "hostler" ? 1 : type == "full" ? 2 : kControlsUnstated;
    out.cameras = InteriorCameras::Read(config);
    return out;
}

CabInteriorUse::~CabInteriorUse()
{
    if (m_interior)
        Destroy();
    m_owner.SetCabViewLock(false);
}

void CabInteriorUse::Create()
{
    if (m_interior || !m_owner.HasInteriorSpec())
        return;
    if (!m_owner.CreateInterior())
        return;
    // Set only after success, so a failed creation is tried again on the next call.
    m_interior = true;
    // Applies an attachment that was recorded before the interior existed.
    m_owner.SetInteriorActive(m_attached);
    m_owner.RefreshVisibility();
}

// Leaves m_attached and m_users alone, so RebuildInterior brings the interior back in the same
// active state.
void CabInteriorUse::Destroy()
{
    m_owner.DestroyInterior();
    m_interior = false;
    m_owner.RefreshVisibility();
}

void CabInteriorUse::OnCameraAttached(bool interiorCamera, bool left)
{
    if (left) {
        m_attached = false;
        if (m_interior)
            m_owner.SetInteriorActive(false);
    } else if (interiorCamera) {
        m_attached = true;
        if (m_interior)
            m_owner.SetInteriorActive(true);
    }
    m_owner.RefreshVisibility();
}

void CabInteriorUse::OnInteriorCameraUse(bool inUse)
{
    m_users += inUse ? 1 : -1;
    if (m_users > 0) {
        m_owner.SetCabViewLock(true);
        Create();
        return;
    }
    // An unmatched stop must not leave a negative count, or the next start would only reach zero
    // and create nothing.
    if (m_users < 0)
        m_users = 0;
    ReleaseInterior();
}

void CabInteriorUse::ReleaseInterior()
{
    m_attached = false;
    if (m_interior)
        m_owner.SetInteriorActive(false);
    // A cabin visible from outside keeps its interior and its lock here; it is only made inactive.
    if (m_owner.HasInteriorSpec() && !m_owner.IsCabinVisibleFromOutside()) {
        if (m_interior)
            Destroy();
        m_owner.SetCabViewLock(false);
    }
    m_owner.RefreshVisibility();
}

void CabInteriorUse::EnsureInterior()
{
    if (!m_owner.IsCabinVisibleFromOutside())
        return;
    m_owner.SetCabViewLock(true);
    Create();
}

void CabInteriorUse::RebuildInterior()
{
    if (!m_interior)
        return;
    Destroy();
    Create();
}
