#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

// The base of every interface module a world runs (driving, editing, the main
// menu): it knows how to close itself. Closing crosses to the main thread
// only by posting "close-holvar-interface-module" with an argument to the
// world's message target, and does so at most once per module, so a second
// close request while the first is on its way cannot unload a world twice.
class HolvarInterfaceModule
{
public:
    // Posts a message with its argument to the main thread; empty without a world.
    using MainThreadPoster = std::function<void(const std::string& message, const std::string& argument)>;

    explicit HolvarInterfaceModule(MainThreadPoster poster) : m_poster(std::move(poster)) {}
    virtual ~HolvarInterfaceModule() = default;
    HolvarInterfaceModule(const HolvarInterfaceModule&) = delete;
    HolvarInterfaceModule& operator=(const HolvarInterfaceModule&) = delete;

    virtual void Update(float /*dt*/) {}
    // The application asks to close: the default closes the window.
    virtual void OnCloseRequest() { CloseModule("close-window"); }
    virtual void OnChangeNotification(uint32_t /*flags*/) {}
    virtual bool GetShowDriverStats() const { return false; }

    // True when this call posted the close message.
    bool CloseModule(const std::string& argument);
    bool IsClosing() const { return m_closePosted; }

    // Named flags; ClearFlags without a name clears them all.
    void SetFlag(const std::string& name, bool on);
    bool TestFlag(const std::string& name) const { return m_flags.count(name) != 0; }
    void ClearFlags() { m_flags.clear(); }

private:
    MainThreadPoster m_poster;
    bool m_closePosted = false;
    std::set<std::string> m_flags;
};
