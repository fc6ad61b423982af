#pragma once

#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "router/GSNode.h"

class GSRouter;

// Links a library's open system menu to the library: picking a
// "native-command" item posts its (major, minor) from this helper's own
// script node to the item's "game-object", at once. The library owns it; the
// menu is the bar's and may close first (the pipe then unlinks). Used on the
// world's script thread.
class GSOLibraryContextualMenuHelper final : public GSRuntime::GSNode, public NuMessageRecipient
{
public:
    // Attaches the helper's node to the router (none: picks post nothing).
    GSOLibraryContextualMenuHelper(GSRouter* router, NuMessageRecipient* menu);
    ~GSOLibraryContextualMenuHelper() override;

    using GSRuntime::GSNode::HandleMessage;
    int HandleMessage(NuMessageData& message) override;

    // The menu while it is open.
    NuMessageRecipient* GetMenu() const { return m_menu.GetTarget(); }

private:
    NuMessagePipe m_menu;
};
