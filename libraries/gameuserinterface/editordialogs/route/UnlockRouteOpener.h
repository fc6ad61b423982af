#pragma once

#include "route/DlgUnlockRoute.h"

#include <memory>

// The editor's unlock request: opens the unlock dialog unless one is open
// (the owner slot), and is what `WorldEditor::IsLocked(true)` runs once
// installed.
class UnlockRouteOpener
{
public:
    UnlockRouteOpener(WorldEditor& editor, UnlockRouteServices& services);
    ~UnlockRouteOpener();
    UnlockRouteOpener(const UnlockRouteOpener&) = delete;
    UnlockRouteOpener& operator=(const UnlockRouteOpener&) = delete;

    void Request();
    // The open dialog, null when none.
    DlgUnlockRoute* GetOpen() const { return m_open && !m_open->IsClosed() ? m_open.get() : nullptr; }
    int32_t GetOpenings() const { return m_openings; }

private:
    WorldEditor& m_editor;
    UnlockRouteServices& m_services;
    std::unique_ptr<DlgUnlockRoute> m_open;
    int32_t m_openings = 0;
};
