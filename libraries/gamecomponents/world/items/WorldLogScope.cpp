/*
 * Links the open scopes of each thread into a chain, innermost first, which constructors extend
 * and destructors shorten, so that Log can walk outward and write the pending titles before its
 * own line.
 */
#include "items/WorldLogScope.h"

#include "system/VoskLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

thread_local WorldLogScope* t_innermost = nullptr;

} // namespace

WorldLogScope::WorldLogScope(std::string title) : m_title(std::move(title)), m_parent(t_innermost)
{
    t_innermost = this;
}

WorldLogScope::WorldLogScope(TitleMaker maker, const void* context)
    : m_maker(maker), m_context(context), m_parent(t_innermost)
{
    t_innermost = this;
}

WorldLogScope::~WorldLogScope()
{
    t_innermost = m_parent;
}

void WorldLogScope::Log(int32_t level, const char* format, ...)
{
    std::vector<WorldLogScope*> unshown;
    // A shown scope has only shown parents, so the walk can stop there; the reversed loop then
    // writes the outermost title first.
    for (WorldLogScope* scope = t_innermost; scope && !scope->m_shown; scope = scope->m_parent)
        unshown.push_back(scope);
    for (auto it = unshown.rbegin(); it != unshown.rend(); ++it) {
        (*it)->m_shown = true;
        VoskLog::LogToCurrent(level, (*it)->Title().c_str());
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    VoskLog::LogToCurrent(level, text);
}
