#pragma once

#include "text/CXString.h"

#include <mutex>

class CXMessageTarget;

// A text console: it takes command lines and sends its output lines to the
// window attached to it. Output is posted ("HolvarTextConsole::add-text-line",
// the text as parameter 0) through the kernel's message-post task, so lines
// written on any thread reach the window on the main thread; output while no
// window is attached is dropped.
//
// Lock order: a window's own mutex, then a subclass's mutex, then this console
// mutex (which guards only the window link).
class HolvarTextConsole
{
public:
    static constexpr const char* kAddTextLineMessage = "HolvarTextConsole::add-text-line";

    HolvarTextConsole() = default;
    virtual ~HolvarTextConsole() = default;
    HolvarTextConsole(const HolvarTextConsole&) = delete;
    HolvarTextConsole& operator=(const HolvarTextConsole&) = delete;

    // Runs one command line; the base does nothing.
    virtual void ExecuteCommand(const CXString& text);

    void AddTextLine(const CXString& text);

    // The window's side of attaching: it links or unlinks itself (null) under
    // its own mutex. Any thread.
    void SetWindow(CXMessageTarget* window);
    CXMessageTarget* Window() const;

private:
    mutable std::mutex m_mutex;
    CXMessageTarget* m_window = nullptr;
};
