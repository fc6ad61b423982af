#pragma once
// The backing surface of each top-level window: every context of the window
// and of its children draws into it, and the display driver shows it. A
// surface has the size of the whole window, frame included.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Win32Types.h"
#include "gdi/Surface.h"

namespace win32 {

class WindowSurfaces
{
public:
    // A copy of the window's pixels (0xAARRGGBB, rows top-down); false when the
    // window has no surface yet.
    static bool Read(HWND root, int* width, int* height, std::vector<uint32_t>* pixels);
    // Runs fn on the window's surface under the drawing lock; false when it has none.
    static bool With(HWND root, const std::function<void(const Surface&)>& fn);
    // Top-level windows drawn into since the last call.
    static std::vector<HWND> TakeDirty();
    // The renderer's seam: a window that shows a GL context instead keeps no
    // software surface, and its contexts draw nowhere.
    static void SetSoftware(HWND root, bool software);
    // The window is gone.
    static void Forget(HWND root);

    // With the drawing lock held: the surface, made or resized to the size;
    // null for a window without a software surface or a refused size.
    static std::shared_ptr<Surface> AcquireLocked(HWND root, int width, int height);
    static void MarkDirtyLocked(HWND root);
};

} // namespace win32
