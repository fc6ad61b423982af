#include "world/GSOWorldObjectMember.h"

#include "browser/GameBrowserInterface.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "navpoints/NavPoints.h"
#include "world/GSOConstructors.h"
#include "world/GSODriverQueueObject.h"
#include "world/GSOWorld1.h"

GSOWorldObjectMember::GSOWorldObjectMember(W2WorldState& world)
    : m_world(world), m_host(world), m_context(std::make_unique<HolvarScriptContext>()), m_libraries(world)
{
    m_object = std::make_unique<GSOWorld>(m_host, m_context.get());
    m_object->RegisterStaticFactory();
    m_interfaceHost = std::make_unique<GSOInterfaceWorldHost>(world, *m_object, m_context.get());
    m_interface = std::make_unique<GSOInterface>(*m_interfaceHost, m_context.get());
    m_interface->RegisterStaticFactory();
    GSOWorld1::RegisterStaticFactory(m_host, m_context.get());
    GSOConstructors::RegisterStaticFactory(world, m_context.get());
    // "NavPoints" is the world's navigation points (made before this part).
    NavPoints::RegisterStaticFactory(m_context.get(), world);
    // Script windows open in the window system of the world's module of the moment.
    GameBrowserInterface::RegisterWorldFactory(m_context.get(), world);
    m_logInstalled = GSOWorldScriptMembers::InstallExceptionLog(m_world, *m_context);
}

GSOWorldObjectMember::~GSOWorldObjectMember()
{
    if (m_logInstalled)
        GSOWorldScriptMembers::UninstallExceptionLog(m_world, *m_context);
    m_interface.reset();
    m_interfaceHost.reset();
    m_object.reset();
    m_host.ReleaseTrackObjects();
    if (NavPoints* points = NavPoints::Find(&m_world); points && points->context == m_context.get())
        points->LeaveContext();
    GSODriverQueueObject::ReleaseContext(m_context.get());
    m_context.reset();
}

void GSOWorldObjectMember::Update(float step)
{
    // Held script keys that stopped repeating are released before the scripts run.
    m_interface->UpdateControlSets();
    m_context->Update(step);
}
