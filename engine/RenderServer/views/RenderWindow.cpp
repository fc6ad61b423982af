#include "views/RenderWindow.h"

#include "log/ZelLogChannel.h"
#include "views/RenderView.h"

#include <utility>

namespace E2 {

RenderWindow::RenderWindow(std::string title) : m_title(std::move(title)) {}

RenderWindow::~RenderWindow()
{
    PrepareForDelete();
}

bool RenderWindow::SetView(RenderView* view)
{
    if (view == m_view)
        return true;
    if (RenderView* old = m_view) {
        m_view = nullptr;
        if (old->GetWindow() == this)
            old->SetWindow(nullptr);
        old->Release();
    }
    if (!view)
        return true;
    if (!view->SetWindow(this)) {
        Zel::LogError("RenderWindow::SetView> the view renders into a target of its own and is not presented");
        return false;
    }
    view->AddRef();
    m_view = view;
    return true;
}

std::string RenderWindow::GetTitle() const
{
    std::lock_guard<std::mutex> hold(m_titleLock);
    return m_title;
}

void RenderWindow::SetTitle(const std::string& title)
{
    std::lock_guard<std::mutex> hold(m_titleLock);
    m_title = title;
}

void RenderWindow::Unlink()
{
    SetView(nullptr);
}

bool RenderWindow::PrepareForDelete()
{
    SetView(nullptr);
    return true;
}

} // namespace E2
