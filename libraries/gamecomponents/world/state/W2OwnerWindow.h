#pragma once

class CXMessageTarget;

// The window of the application that shows a world (the main game window),
// as the world and its modules reach it: the target of the messages they
// post to the main thread, such as a module's close request.
class W2OwnerWindow
{
public:
    virtual ~W2OwnerWindow() = default;
    virtual CXMessageTarget* GetMessageTarget() = 0;
};
