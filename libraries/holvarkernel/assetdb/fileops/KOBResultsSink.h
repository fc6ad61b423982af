#pragma once

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "text/CXString.h"

#include <cstdint>

// Where database operations report to the user: the results log of the
// operations layer, which sits above the database and implements this.
// Severity 1 normal, 2 warning, 3 error. The text is a message (often a "$"
// key of the interface strings) whose "$(NAME)" fields are filled from the
// parameters' tags of the same name in lower case.
class KOBResultsSink
{
public:
    virtual ~KOBResultsSink() = default;
    virtual void AddEntry(int32_t severity, const CXString& text, const TagContainer& parameters,
                          const KUID& subject) = 0;
};
