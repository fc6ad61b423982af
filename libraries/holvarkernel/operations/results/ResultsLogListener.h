#pragma once

#include <cstdint>

class ResultsLog;

// What a result list tells the objects that watch it. The message bus of the
// script classes sits above this layer, so watchers attach directly.
class ResultsLogListener
{
public:
    enum class Message
    {
        ListUpdated,   // "list-updated": an entry was added, or a Clear removed entries
        ListDestroyed, // "list-destroyed": the list is going away
    };

    virtual ~ResultsLogListener() = default;
    // Called on the writing thread after the list's own lock is released.
    virtual int32_t HandleResultsLogMessage(Message message, ResultsLog* source) = 0;
};
