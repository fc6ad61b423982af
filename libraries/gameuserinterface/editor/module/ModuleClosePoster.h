#pragma once

#include <functional>
#include <string>

// Closing an interface module crosses to the main thread only by posting
// "close-holvar-interface-module" with an argument to the world's message
// target, and does so at most once per module, so a second close request
// while the first is on its way cannot unload a world twice.
class ModuleClosePoster
{
public:
    // Posts a message with its argument to the main thread; empty without a world.
    using Poster = std::function<void(const std::string& message, const std::string& argument)>;

    explicit ModuleClosePoster(Poster poster) : m_poster(std::move(poster)) {}

    // True when this call posted the close message.
    bool Post(const std::string& argument)
    {
        if (m_posted || !m_poster)
            return false;
        m_posted = true;
        m_poster("close-holvar-interface-module", argument);
        return true;
    }
    bool HasPoster() const { return static_cast<bool>(m_poster); }
    bool IsPosted() const { return m_posted; }

private:
    Poster m_poster;
    bool m_posted = false;
};
