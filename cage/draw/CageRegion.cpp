/*
 * Wraps GDI regions in counted objects, so copying a region costs one reference and combining two
 * makes a new HRGN. Factories hand a fresh Internal to the adopting constructor, which adds no
 * reference; Set swaps the held object and releases the old one.
 */
#include "draw/CageRegion.h"

#include <mutex>

#include "memory/DynamicReferenceCount.h"

struct CageRegion::Internal : public DynamicReferenceCount
{
    explicit Internal(HRGN handle) : region(handle) {}
    ~Internal() override
    {
        if (region)
            DeleteObject(region);
    }
    HRGN region;
};

namespace {

// Replacing the held object happens under one lock, as for kernel strings.
std::mutex& HandleLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

CageRegion::CageRegion(const CageRect& rect)
    : m_internal(new Internal(CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom)))
{
}

CageRegion::CageRegion(const CageRegion& other)
{
    std::lock_guard<std::mutex> lock(HandleLock());
    m_internal = other.m_internal;
    if (m_internal)
        m_internal->AddRef();
}

CageRegion& CageRegion::operator=(const CageRegion& other)
{
    if (this != &other) {
        Internal* held = other.m_internal;
        // The reference is taken first because Set adopts what it is given without counting it.
        if (held)
            held->AddRef();
        Set(held);
    }
    return *this;
}

void CageRegion::Set(Internal* internal)
{
    Internal* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(HandleLock());
        old = m_internal;
        m_internal = internal;
    }
    // Released outside the lock, as the last reference runs DeleteObject.
    if (old)
        old->Release();
}

CageRegion::~CageRegion()
{
    Set(nullptr);
}

bool CageRegion::HasArea() const
{
    if (!m_internal)
        return false;
    RECT box;
    const int kind = GetRgnBox(m_internal->region, &box);
    // A rectangle with left equal to right gives NULLREGION: no area, though IsNull is false.
    return kind != NULLREGION && kind != ERROR;
}

HRGN CageRegion::GetHandle() const
{
    // The handle stays owned by the internal object, so callers must not delete it.
    if (!m_internal)
        m_internal = new Internal(CreateRectRgn(0, 0, 0, 0));
    return m_internal->region;
}

CageRegion CageRegion::Intersect(const CageRegion& other) const
{
    // Also guarantees that both m_internal pointers below are set.
    if (!HasArea() || !other.HasArea())
        return CageRegion();
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(result, m_internal->region, other.m_internal->region, RGN_AND);
    return CageRegion(new Internal(result));
}

CageRegion CageRegion::Offset(CagePoint by) const
{
    if (!HasArea())
        return *this;
    // CombineRgn needs an existing destination region; the copy is moved because the original may
    // be shared.
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(result, m_internal->region, nullptr, RGN_COPY);
    OffsetRgn(result, by.x, by.y);
    return CageRegion(new Internal(result));
}

CageRegion CageRegion::Union(const CageRegion& other) const
{
    const bool mine = HasArea();
    const bool theirs = other.HasArea();
    if (mine && theirs) {
        HRGN result = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(result, m_internal->region, other.m_internal->region, RGN_OR);
        return CageRegion(new Internal(result));
    }
    if (mine)
        return *this;
    return other;
}
