#pragma once

#include "properties/HolvarProperty.h"

class IElement;

// Elements of pages that publish editable properties by name.
class HTMLPropertySource
{
public:
    virtual ~HTMLPropertySource() = default;
    virtual void ListProperties(HolvarPropertyList& list) = 0;
};

// The properties of any element a page can embed: its own list when it
// publishes one, else those of the framework kinds (an edit box's "text",
// a slider's "value", a progress bar's "progress"). A masked edit box's
// "text" reads empty and cannot be written: typed passwords never leave it.
void ListElementProperties(IElement& element, HolvarPropertyList& list);

// Appends a counted property, taking over the creator's reference.
void AddProperty(HolvarPropertyList& list, HolvarProperty* property);
