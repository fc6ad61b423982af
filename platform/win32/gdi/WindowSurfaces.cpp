/*
 * Keeps a surface for each top-level window and a list of the windows drawn into, both guarded by
 * the lock from gdi::Lock. AcquireLocked and MarkDirtyLocked rely on the caller holding that lock;
 * the other methods take it themselves. AcquireLocked makes or resizes a surface, Read and With
 * look at it, and TakeDirty drains the list.
 */
#include "gdi/WindowSurfaces.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/GdiLocal.h"

namespace win32 {

namespace {

struct Entry
{
    std::shared_ptr<Surface> surface;
    bool software = true;
};

// Under the drawing lock.
std::unordered_map<HWND, Entry>& Entries()
{
    // Never freed, so it stays usable while static objects are destroyed at exit.
    static auto* entries = new std::unordered_map<HWND, Entry>;
    return *entries;
}

std::vector<HWND>& Dirty()
{
    static auto* dirty = new std::vector<HWND>;
    return *dirty;
}

} // namespace

bool WindowSurfaces::Read(HWND root, int* width, int* height, std::vector<uint32_t>* pixels)
{
    return With(root, [&](const Surface& s) {
        if (width)
            *width = s.width();
        if (height)
            *height = s.height();
        if (pixels) {
            pixels->resize(size_t(s.width()) * size_t(s.height()));
            for (int y = 0; y < s.height(); ++y)
                std::memcpy(pixels->data() + size_t(y) * size_t(s.width()), s.Row(y), size_t(s.width()) * 4);
        }
    });
}

bool WindowSurfaces::With(HWND root, const std::function<void(const Surface&)>& fn)
{
    auto lock = gdi::Lock();
    auto it = Entries().find(root);
    if (it == Entries().end() || !it->second.surface)
        return false;
    // The lock is held for the whole call, so nobody draws meanwhile; the reference is good only
    // until fn returns.
    fn(*it->second.surface);
    return true;
}

std::vector<HWND> WindowSurfaces::TakeDirty()
{
    auto lock = gdi::Lock();
    std::vector<HWND> out;
    // Swapping hands over the list and empties it in one step, so a window drawn into later is
    // reported by the next call.
    out.swap(Dirty());
    return out;
}

void WindowSurfaces::SetSoftware(HWND root, bool software)
{
    auto lock = gdi::Lock();
    // Makes an entry for an unknown window, so the choice holds even before its first drawing.
    Entry& e = Entries()[root];
    e.software = software;
    if (!software)
        e.surface.reset();
}

void WindowSurfaces::Forget(HWND root)
{
    auto lock = gdi::Lock();
    Entries().erase(root);
    auto& d = Dirty();
    d.erase(std::remove(d.begin(), d.end(), root), d.end());
}

std::shared_ptr<Surface> WindowSurfaces::AcquireLocked(HWND root, int width, int height)
{
    Entry& e = Entries()[root];
    if (!e.software)
        return nullptr;
    // A window of no width or height gets a side of 1, as SizeAllowed refuses zero.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!e.surface) {
        e.surface = Surface::Create(width, height);
    } else if (!e.surface->Resize(width, height)) {
        return nullptr;
    }
    // Resized in place, so that contexts kept open across a resize still draw into it.
    return e.surface;
}

void WindowSurfaces::MarkDirtyLocked(HWND root)
{
    auto& d = Dirty();
    // Each window is listed once, however often it is drawn into.
    if (std::find(d.begin(), d.end(), root) == d.end())
        d.push_back(root);
}

} // namespace win32
