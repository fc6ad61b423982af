/*
 * Builds the change messages and delivers them only when the subject has listeners. A folder
 * change travels as a record holding the folder and an iterator, while an iterator change travels
 * as a plain message whose subject is the iterator itself. The name functions each hand out one
 * lasting string, so callers can pass it by reference.
 */
#include "datanode/DNChildMessage.h"

#include "datanode/DNValue.h"

DNChildMessage::DNChildMessage(const CXString& name, DNValue* folder, DNIterator* iterator)
    : CXMessage(name, folder), m_folder(DNValueHandle::Share(folder)), m_iterator(DNIteratorHandle::Share(iterator))
{
}

DNChildMessage::~DNChildMessage() = default;

// Never destroyed, so messages sent during static destruction keep their names.
const CXString& DNChildMessage::AddChildName()
{
    static const CXString* name = new CXString("DNValue::addChild");
    return *name;
}

const CXString& DNChildMessage::RemoveChildName()
{
    static const CXString* name = new CXString("DNValue::removeChild");
    return *name;
}

const CXString& DNChildMessage::KeyChangedName()
{
    static const CXString* name = new CXString("DNIterator::keyChanged");
    return *name;
}

const CXString& DNChildMessage::ValueChangedName()
{
    static const CXString* name = new CXString("DNIterator::valueChanged");
    return *name;
}

void DNChildMessage::Broadcast(const CXString& name, DNValue* folder, DNIterator* iterator)
{
    if (!folder || !folder->HasListeners())
        return;
    // The record's own handles keep the folder and the iterator alive until the broadcast returns,
    // whatever a listener releases.
    const DNChildMessage message(name, folder, iterator);
    folder->BroadcastToListeners(message);
}

void DNChildMessage::BroadcastIteratorChange(const CXString& name, DNIterator* iterator)
{
    if (!iterator || !iterator->HasListeners())
        return;
    // A listener may drop the last other reference to the iterator.
    const DNIteratorHandle hold = DNIteratorHandle::Share(iterator);
    const CXMessage message(name, iterator);
    iterator->BroadcastToListeners(message);
}
