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
// other side holds. Every placed object, rule script and scriptable object
// hands its soup through here.
//
// The Soup object comes from the maker the Soup class installs (none until
// then: nothing is handed); the answer is read through the context's payload
// reader. Called on the object's script thread.
class GSPropertySoup
{
public:
    // Wraps a properties soup in a new, unlocked script Soup of the context
    // (one count for the caller).
    using SoupMaker = uint64_t (*)(GSRuntime::GSContext* context, const TagContainer& soup);
    // Installs the maker; answers the one it replaces.
    static SoupMaker SetSoupMaker(SoupMaker maker);

    // Calls the object's SetProperties with a copy of the soup. False, with
    // no call made, when its class has no such method or no Soup can be made,
    // and when the call fails.
    static bool HandToScript(GSRuntime::GSObject& object, GSRuntime::GSContext* context, const TagContainer& soup);
    // A copy of what the object's GetProperties answers into soup. False, with
    // soup as it was, when the class has no such method, the call fails or it
    // answers no Soup.
    static bool ReadFromScript(GSRuntime::GSObject& object, GSRuntime::GSContext* context, TagContainer& soup);
};
