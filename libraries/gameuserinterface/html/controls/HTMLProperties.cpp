/*
 * Gives scripts and forms access to page elements through lists of named properties. A list is
 * built on demand from the element's dynamic type, and its accessors work directly on the element
 * through raw pointers, so it must not outlive the element.
 */
#include "controls/HTMLProperties.h"

#include "controls/IEditBox.h"
#include "controls/IProgress.h"
#include "scroll/IScrollBar.h"

#include <cstdio>
#include <cstdlib>

void AddProperty(HolvarPropertyList& list, HolvarProperty* property)
{
    list.push_back(HolvarPropertyHandle::Adopt(property));
}

void ListElementProperties(IElement& element, HolvarPropertyList& list)
{
    // An element that publishes its own list gets nothing added, even if it is also one of the
    // kinds below.
    if (auto* source = dynamic_cast<HTMLPropertySource*>(&element)) {
        source->ListProperties(list);
        return;
    }
    if (auto* edit = dynamic_cast<IEditBox*>(&element)) {
        AddProperty(list, new AccessorProperty(
                              Zel::PString("text"),
                              [edit](HolvarPropertyText& t) {
                                  t.value = edit->password ? Zel::PString("") : Zel::PString(edit->GetText().c_str());
                              },
                              [edit](HolvarPropertyText& t) {
                                  if (!edit->password)
                                      edit->SetText(t.value.TextOrEmpty(), false);
                              }));
        return;
    }
    if (auto* bar = dynamic_cast<IScrollBar*>(&element)) {
        // Text that is not a number reads as 0 through atof and moves the bar there.
        AddProperty(
            list,
            new AccessorProperty(
                Zel::PString("value"), [bar](HolvarPropertyText& t) { t.value.Format("%f", double(bar->GetValue())); },
                [bar](HolvarPropertyText& t) { bar->SetValue(float(std::atof(t.value.TextOrEmpty())), true); }));
        return;
    }
    // An element of no known kind leaves the list empty, without an error.
    if (auto* progress = dynamic_cast<IProgress*>(&element))
        AddProperty(list, new FloatProperty(Zel::PString("progress"), &progress->progress));
}
