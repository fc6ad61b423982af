/*
 * Copies a message into a new object, so the router can queue its own one and rewrite the delay.
 */
#include "router/GSMessage.h"

namespace GSRuntime {

GSMessage* GSMessage::Clone() const
{
    GSMessage* copy = new GSMessage();
    copy->major = major;
    copy->minor = minor;
    copy->sourceId = sourceId;
    copy->destinationId = destinationId;
    copy->delay = delay;
    // Bits other than these two are dropped.
    copy->flags = flags & (kFlagForwarded | kFlagRuntime);
    copy->payload = payload;
    return copy;
}

} // namespace GSRuntime
