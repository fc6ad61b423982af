#pragma once

#include "memory/CXAutoReference.h"
#include "owner/UICustomControl.h"

class CageSharedBitmap;
class UIBitmap;

// One image stretched to the control, drawn by its parent: a file it loads
// and owns, a bitmap it is given, or a shared image; a reddish box without
// one. A left release inside posts its message ("click") to itself, so the
// message arrives after the input handler returned. Clicks take no focus.
class UIIconControl : public UICustomControl
{
public:
    UIIconControl();
    ~UIIconControl() override;

    void Paint(CageGraf& graf) override;
    CageRegion GetRegion(int32_t kind) override;
    void MouseEvent(CagePoint point, int32_t modifiers, int32_t kind) override;

    // By the path's extension ("bmp" or "raw"); a missing or unreadable file
    // leaves no image.
    void LoadFile(const CXString& path);
    // Shown, not owned.
    void SetBitmap(UIBitmap* bitmap);
    void SetSharedImage(CageSharedBitmap* image);
    void SetMessageName(const CXString& name) { m_messageName = name; }
    void SetImageState(int32_t state) { m_imageState = state; }
    void SetTransparent(bool transparent) { m_transparent = transparent; }
    UIBitmap* GetBitmap() const { return m_bitmap; }
    bool OwnsBitmap() const { return m_ownsBitmap; }

private:
    void DropBitmap();

    CXAutoReference<CageSharedBitmap> m_shared;
    UIBitmap* m_bitmap = nullptr;
    bool m_ownsBitmap = false;
    CXString m_messageName{"click"};
    int32_t m_imageState = 0;
    bool m_transparent = false;
};
