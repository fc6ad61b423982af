/*
 * Keeps the root of an element tree: it routes keys, sets the screen rectangle and deletes closed
 * elements. QueueClose detaches an element at once and parks it in m_closed, which owns it until
 * Update or the destructor deletes it.
 */
#include "element/W2WindowSystem.h"

#include <algorithm>

W2WindowSystem::W2WindowSystem() : m_helpServiceHost(kDefaultHelpHost)
{
    SetCanTakeFocus(true);
}

W2WindowSystem::~W2WindowSystem()
{
    // Elements closed but not yet swept go with the interface.
    std::vector<IElement*> closed;
    closed.swap(m_closed);
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        delete *it;
}

bool W2WindowSystem::OnKey(const UIKeyEvent& key)
{
    if (IElement::OnKey(key))
        return true;
    return OnShortcut(key);
}

void W2WindowSystem::QueueClose(IElement* element)
{
    // An element can be in m_closed only once, since each entry is deleted.
    if (!element || element == this || IsQueuedForClose(element))
        return;
    element->DetachFromParent();
    m_closed.push_back(element);
}

bool W2WindowSystem::IsQueuedForClose(const IElement* element) const
{
    return std::find(m_closed.begin(), m_closed.end(), element) != m_closed.end();
}

void W2WindowSystem::Update()
{
    // An element deleted here may close others from its destructor: sweep until empty.
    while (!m_closed.empty()) {
        // Taking the last entry off before deleting it lets the destructor queue more elements,
        // which the same loop then deletes.
        IElement* element = m_closed.back();
        m_closed.pop_back();
        if (m_currentDrag && m_currentDrag->source == element)
            m_currentDrag = nullptr;
        if (m_toolTipOwner == element)
            m_toolTipOwner = nullptr;
        delete element;
    }
}

void W2WindowSystem::SetScreenSize(float width, float height)
{
    left = 0.0f;
    top = 0.0f;
    right = width;
    bottom = height;
    UpdateLayout();
}

void W2WindowSystem::SetCursorKind(int32_t kind)
{
    // Kinds outside 0..9 leave the current cursor unchanged.
    if (kind < 0 || kind > 9 || kind == m_cursorKind)
        return;
    m_cursorKind = kind;
}
