#pragma once

#include "containers/TagContainer.h"

#include <cstdint>

namespace GSRuntime {
class GSContext;
class GSObject;
} // namespace GSRuntime

// The two "PropertyObject" calls that move a properties soup between the game
// and a script object: SetProperties(Soup) hands the script its soup,
// GetProperties() reads back the one it answers. A script Soup shares the
// container it wraps, so each way goes a copy: a script that keeps the soup
// it was given, or the game that edits what it read, changes nothing the
// other side holds. Every placed object, rule script, scriptable object and
// library hands its soup through here; a library's stored properties go
// read-only (the script copies what it wants to keep changing).
//
// The Soup object comes from the maker the Soup class installs (none until
// then: nothing is handed); the answer is read through the context's payload
// reader. Called on the object's script thread.
class GSPropertySoup
{
public:
    // Whether the script may change the Soup it is handed.
    enum class Access
    {
        Writable,
        ReadOnly,
    };
    // Wraps a properties soup in a new script Soup of the context, locked for
    // a read-only hand-over (one count for the caller).
    using SoupMaker = uint64_t (*)(GSRuntime::GSContext* context, const TagContainer& soup, Access access);
    // Installs the maker; answers the one it replaces.
    static SoupMaker SetSoupMaker(SoupMaker maker);

    // Calls the object's SetProperties with a copy of the soup. False, with
    // no call made, when its class has no such method or no Soup can be made,
    // and when the call fails.
    static bool HandToScript(GSRuntime::GSObject& object, GSRuntime::GSContext* context, const TagContainer& soup,
                             Access access = Access::Writable);
    // A copy of what the object's GetProperties answers into soup. False, with
    // soup as it was, when the class has no such method, the call fails or it
    // answers no Soup.
    static bool ReadFromScript(GSRuntime::GSObject& object, GSRuntime::GSContext* context, TagContainer& soup);
};
