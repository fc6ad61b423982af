#pragma once

#include "Win32.h"
#include "Win32Gdi.h"
#include "tree/CageGeometry.h"

// A shared, never-changed GDI region: copies share one counted internal
// object, which deletes the region with the last reference. Every operation
// returns a new region or shares an existing one.
class CageRegion
{
public:
    CageRegion() = default;
    explicit CageRegion(const CageRect& rect);
    CageRegion(const CageRegion& other);
    CageRegion& operator=(const CageRegion& other);
    ~CageRegion();

    bool HasArea() const;
    // The region; a region made empty (and kept) when none is held.
    HRGN GetHandle() const;
    CageRegion Intersect(const CageRegion& other) const;
    CageRegion Offset(CagePoint by) const;
    CageRegion Union(const CageRegion& other) const;
    bool IsNull() const { return m_internal == nullptr; }
    bool SameAs(const CageRegion& other) const { return m_internal == other.m_internal; }

private:
    struct Internal;
    explicit CageRegion(Internal* adopted) : m_internal(adopted) {}
    void Set(Internal* internal);

    mutable Internal* m_internal = nullptr;
};
