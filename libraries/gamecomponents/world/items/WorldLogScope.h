#pragma once

#include <cstdint>
#include <string>

// A titled scope of log lines on the calling thread: its title is written to
// the kernel's log only before the first line logged inside it (or inside a
// scope nested in it), so a load that goes well logs nothing. Scopes nest and
// are closed in reverse order on the thread that opened them.
class WorldLogScope
{
public:
    explicit WorldLogScope(std::string title);
    // A title made only when it is first shown, from a context that lives
    // as long as the scope (loads open one scope per record).
    using TitleMaker = std::string (*)(const void* context);
    WorldLogScope(TitleMaker maker, const void* context);
    ~WorldLogScope();
    WorldLogScope(const WorldLogScope&) = delete;
    WorldLogScope& operator=(const WorldLogScope&) = delete;

    // Writes the titles of the open scopes not yet shown, then the line.
    static void Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string Title() const { return m_maker ? m_maker(m_context) : m_title; }

    std::string m_title;
    TitleMaker m_maker = nullptr;
    const void* m_context = nullptr;
    bool m_shown = false;
    WorldLogScope* m_parent;
};

// Log levels of the content log.
inline constexpr int32_t kWorldLogNormal = 0;
inline constexpr int32_t kWorldLogError = 3;
