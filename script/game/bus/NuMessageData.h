#pragma once

#include "text/ZelPString.h"

class NuMessageRecipient;

// One message of the game's message bus: an interned name, compared by
// handle, and the recipient that sends it. Built on the sender's stack and
// delivered by direct calls; records that carry more derive from it and are
// told apart by their name.
class NuMessageData
{
public:
    NuMessageData(const Zel::PString& name, NuMessageRecipient* source) : name(name), source(source) {}
    virtual ~NuMessageData() = default;
    NuMessageData(const NuMessageData&) = delete;
    NuMessageData& operator=(const NuMessageData&) = delete;

    Zel::PString name;
    NuMessageRecipient* source;
};

// Names interned once per process; handlers compare by handle.
namespace NuMessageNames {
const Zel::PString& PipeClosed();
const Zel::PString& Close();
const Zel::PString& MenuItemSelected();
} // namespace NuMessageNames
