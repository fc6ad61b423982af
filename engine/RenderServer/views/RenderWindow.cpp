/*
 * Links a window to the one view it presents and holds the output frame and API info that go with
 * it. SetView keeps both ends of the link in step and owns a reference to the view. The frame and
 * the API info sit in slots behind a mutex: setters swap them through ReplaceCounted, and the
 * Acquire methods hand out a reference the caller must release.
 */
#include "views/RenderWindow.h"

#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"

#include <utility>

namespace E2 {

RenderWindow::RenderWindow(std::string title) : m_title(std::move(title)) {}

namespace {

std::string SystemWindowName(E2SystemWindow* system)
{
    if (!system)
        return std::string();
    Zel::String name;
    system->GetName(name);
    return std::string(name.Text(), name.Length());
}

} // namespace

RenderWindow::RenderWindow(E2SystemWindow* system) : m_system(system), m_title(SystemWindowName(system)) {}

RenderWindow::~RenderWindow()
{
    PrepareForDelete();
}

bool RenderWindow::SetView(RenderView* view)
{
    if (view == m_view)
        return true;
    // The slot is emptied before the old view is told, so the window no longer names a view it is
    // letting go. A view that already points at another window keeps that link.
    if (RenderView* old = m_view) {
        m_view = nullptr;
        if (old->GetWindow() == this)
            old->SetWindow(nullptr);
        old->Release();
    }
    if (!view)
        return true;
    // The old view is gone by now, so a refusal leaves the window with no view.
    if (!view->SetWindow(this)) {
        Zel::LogError("RenderWindow::SetView> the view renders into a target of its own and is not presented");
        return false;
    }
    view->AddRef();
    m_view = view;
    return true;
}

void RenderWindow::AddUser()
{
    m_inUse.fetch_add(1, std::memory_order_acq_rel);
    if (m_system)
        m_system->AddBusy(1);
}

void RenderWindow::RemoveUser()
{
    m_inUse.fetch_sub(1, std::memory_order_acq_rel);
    if (m_system)
        m_system->AddBusy(-1);
}

void RenderWindow::GetClientSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (m_system)
        m_system->GetClientSize(width, height);
}

std::string RenderWindow::GetTitle() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_title;
}

void RenderWindow::SetTitle(const std::string& title)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_title = title;
}

RenderTargetFrame* RenderWindow::AcquireOutputFrame() const
{
    // The reference is taken under the lock, so a concurrent SetOutputFrame cannot drop the last
    // one between the read and the AddRef.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_outputFrame)
        m_outputFrame->AddRef();
    return m_outputFrame;
}

namespace {

// Puts a counted object in a slot guarded by lock, taking its reference first.
template <typename Counted>
void ReplaceCounted(std::mutex& lock, Counted*& slot, Counted* value)
{
    // Counting the new value first keeps it alive when it is already in the slot: a count of 1
    // goes to 2 and back to 1 instead of touching 0.
    if (value)
        value->AddRef();
    Counted* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        old = slot;
        slot = value;
    }
    // Outside the lock: the last release of an object may run its own code.
    if (old)
        old->Release();
}

} // namespace

void RenderWindow::SetOutputFrame(RenderTargetFrame* frame)
{
    ReplaceCounted(m_lock, m_outputFrame, frame);
}

void RenderWindow::SetAPIInfo(APIInfo* info)
{
    ReplaceCounted(m_lock, m_apiInfo, info);
}

RenderWindow::APIInfo* RenderWindow::AcquireAPIInfo() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_apiInfo)
        m_apiInfo->AddRef();
    return m_apiInfo;
}

void RenderWindow::Unlink()
{
    SetView(nullptr);
}

// Can run more than once, as the destructor calls it again: emptied slots leave nothing to
// release.
bool RenderWindow::PrepareForDelete()
{
    SetView(nullptr);
    SetOutputFrame(nullptr);
    SetAPIInfo(nullptr);
    return true;
}

} // namespace E2
