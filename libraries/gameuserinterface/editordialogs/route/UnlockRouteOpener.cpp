/*
 * Registers Request with the editor for as long as the object lives; the callback captures this,
 * so the destructor has to take it out again.
 */
#include "route/UnlockRouteOpener.h"

#include "module/WorldEditor.h"

UnlockRouteOpener::UnlockRouteOpener(WorldEditor& editor, UnlockRouteServices& services)
    : m_editor(editor), m_services(services)
{
    m_editor.SetUnlockRequest([this] { Request(); });
}

UnlockRouteOpener::~UnlockRouteOpener()
{
    m_editor.SetUnlockRequest(nullptr);
}

void UnlockRouteOpener::Request()
{
    if (GetOpen())
        return;
    ++m_openings;
    m_open = std::make_unique<DlgUnlockRoute>(m_editor, m_services);
}
