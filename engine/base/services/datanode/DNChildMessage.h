#pragma once

#include "tasks/CXMessage.h"
#include "text/CXString.h"
#include "datanode/DNIterator.h"

// What a folder tells its listeners about an entry: "DNValue::addChild"
// after it was appended, "DNValue::removeChild" before it goes. The subject is
// the folder's message target; the record holds the folder and an iterator on
// the entry.
class DNChildMessage : public CXMessage
{
public:
    DNChildMessage(const CXString& name, DNValue* folder, DNIterator* iterator);
    ~DNChildMessage();

    DNValue* Folder() const { return m_folder.Get(); }
    DNIterator* Iterator() const { return m_iterator.Get(); }

    // The four change-message names, made once.
    static const CXString& AddChildName();
    static const CXString& RemoveChildName();
    static const CXString& KeyChangedName();
    static const CXString& ValueChangedName();

    // Builds the message and broadcasts it to the folder's listeners, only
    // when there are any.
    static void Broadcast(const CXString& name, DNValue* folder, DNIterator* iterator);
    // The iterator tells its own listeners that its entry's key or value changed.
    static void BroadcastIteratorChange(const CXString& name, DNIterator* iterator);

private:
    DNValueHandle m_folder;
    DNIteratorHandle m_iterator;
};
