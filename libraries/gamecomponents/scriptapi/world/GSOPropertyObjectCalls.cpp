/*
 * Calls script methods of one game object by their full signature and converts between script
 * references and C++ values. The string and value calls ask Has first and make their argument
 * strings only after it agrees, because a made string carries a count that the call takes over.
 * Answers come back as counted references, which are released here once their contents are copied
 * out. The page browser is the one thing kept between calls: PropertyBrowserRefresh makes it for
 * an element and uses it again for the same one, and ReleasePropertyBrowser takes it down.
 */
#include "world/GSOPropertyObjectCalls.h"

#include "objects/ScriptableObject.h"
#include "spec/MarrowinSpec.h"

#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "context/HolvarScriptContext.h"
#include "objects/GSPropertySoup.h"
#include "router/GSRouter.h"
#include "soup/GSOSoup.h"
#include "values/GSArray.h"
#include "values/GSString.h"

using GSRuntime::GSClass;

// The one context is kept under two types. The conversion to the base pointer needs the complete
// class, which is known here, so the Call template in the header can do with the base pointer
// alone.
GSOPropertyObjectCalls::GSOPropertyObjectCalls(GSRuntime::GSGameObject& object, HolvarScriptContext* context)
    : m_object(object), m_context(context), m_callContext(context)
{
}

// The browser must go through the release, not just through its unique_ptr: otherwise it would be
// destroyed while still holding the page's link handler.
GSOPropertyObjectCalls::~GSOPropertyObjectCalls()
{
    ReleasePropertyBrowser();
}

bool GSOPropertyObjectCalls::Has(const char* signature) const
{
    // The signature includes the return and argument types, so overloads such as
    // SetPropertyValue(string,int) and SetPropertyValue(string,float) are looked up separately.
    // The object must also have its script instance, since Call passes both the class and the
    // header.
    GSClass* cls = m_object.ScriptClass();
    return cls && m_object.Header() && cls->FindFunctionInHierarchy(signature, nullptr, nullptr, nullptr) != nullptr;
}

bool GSOPropertyObjectCalls::ReadSoup(const char* signature, TagContainer& out)
{
    // Starts at 0, so a method that answers null is told from one that answers a soup; null counts
    // as failure here, unlike in ReadString.
    uint64_t soup = 0;
    if (!Has(signature) || !Call(signature, &soup) || !soup)
        return false;
    // The script may keep the soup it answered: the game takes a copy, so
    // neither side's later edits reach the other.
    TagContainer shared;
    const bool read = GSOSoup::ReadScriptSoup(soup, shared);
    // The answer's count is dropped whether or not the read worked. On a failed read, out keeps
    // its old contents.
    GSRuntime::GSReleaseReference(soup);
    if (read && shared.IsNull())
        out = TagContainer(); // nothing to copy: the caller sees no soup
    else if (read)
        out.CopyFrom(shared);
    return read;
}

bool GSOPropertyObjectCalls::IsPropertyObject() const
{
    // Asks about the class only, so it can be true for an object without an instance, for which
    // Has is still false.
    const GSClass* cls = m_object.ScriptClass();
    return cls && cls->IsA("PropertyObject");
}

bool GSOPropertyObjectCalls::GetProperties(TagContainer& properties)
{
    return GSPropertySoup::ReadFromScript(m_object, m_callContext, properties);
}

bool GSOPropertyObjectCalls::SetProperties(const TagContainer& properties)
{
    return GSPropertySoup::HandToScript(m_object, m_callContext, properties);
}

uint64_t GSOPropertyObjectCalls::MakeString(const std::string& text) const
{
    // The new object is not deleted here: it is reached through the returned reference, whose
    // count the receiving call takes over. A string made and then not passed to a call would leave
    // that count behind.
    return (new GSRuntime::GSString(m_callContext, text.c_str()))->GetInstance(nullptr);
}

bool GSOPropertyObjectCalls::ReadString(const char* signature, const std::string& name, std::string& out)
{
    uint64_t answer = 0;
    // The order of the tests matters: && and || stop early, so no argument string is made when the
    // method is missing. On failure out is not touched.
    if (!Has(signature) || !Call(signature, &answer, MakeString(name)))
        return false;
    // A null string answers the empty text.
    GSRuntime::GSString* string = answer ? GSRuntime::GSString::FromReference(answer) : nullptr;
    // The text is copied before the answer is released, as the release may end the script string
    // that holds it.
    out = string && string->text.Text() ? string->text.Text() : "";
    if (answer)
        GSRuntime::GSReleaseReference(answer);
    return true;
}

bool GSOPropertyObjectCalls::SetPropertyValue(const std::string& name, int32_t value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,int)";
    // True means that the call went through; the script method returns nothing, so it does not
    // tell whether the value was accepted.
    return Has(set) && Call(set, MakeString(name), int(value));
}

bool GSOPropertyObjectCalls::SetPropertyValue(const std::string& name, float value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,float)";
    // The value travels as a double although the signature says float.
    return Has(set) && Call(set, MakeString(name), double(value));
}

bool GSOPropertyObjectCalls::SetPropertyValue(const std::string& name, const std::string& value)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,string)";
    return Has(set) && Call(set, MakeString(name), MakeString(value));
}

bool GSOPropertyObjectCalls::SetPropertyValue(const std::string& name, const std::string& value, int32_t index)
{
    const char* set = "$void@PropertyObject::SetPropertyValue(string,string,int)";
    return Has(set) && Call(set, MakeString(name), MakeString(value), int(index));
}

bool GSOPropertyObjectCalls::GetPropertyType(const std::string& name, std::string& type)
{
    return ReadString("$string@PropertyObject::GetPropertyType(string)", name, type);
}

bool GSOPropertyObjectCalls::GetPropertyName(const std::string& name, std::string& label)
{
    return ReadString("$string@PropertyObject::GetPropertyName(string)", name, label);
}

bool GSOPropertyObjectCalls::GetPropertyDescription(const std::string& name, std::string& text)
{
    return ReadString("$string@PropertyObject::GetPropertyDescription(string)", name, text);
}

bool GSOPropertyObjectCalls::GetPropertyValue(const std::string& name, std::string& value)
{
    return ReadString("$string@PropertyObject::GetPropertyValue(string)", name, value);
}

bool GSOPropertyObjectCalls::GetPropertyElementList(const std::string& name, std::vector<std::string>& elements)
{
    const char* list = "$string[]@PropertyObject::GetPropertyElementList(string)";
    uint64_t answer = 0;
    if (!Has(list) || !Call(list, &answer, MakeString(name)))
        return false;
    // Cleared only after the call worked, so a failed call leaves the caller's list alone. A null
    // array then counts as success with an empty list.
    elements.clear();
    if (!answer)
        return true;
    auto* array = dynamic_cast<GSRuntime::GSArray*>(GSRuntime::GSHeaderOf(answer)->owner);
    for (int32_t i = 0; array && i < array->length; ++i) {
        // A null item becomes an empty text instead of being skipped, so positions match the
        // script's array: "a", null, "b" gives "a", "", "b".
        GSRuntime::GSString* string = array->items[i] ? GSRuntime::GSString::FromReference(array->items[i]) : nullptr;
        elements.push_back(string && string->text.Text() ? string->text.Text() : "");
    }
    GSRuntime::GSReleaseReference(answer);
    // An answer that is no array gives false, with the list already emptied.
    return array != nullptr;
}

bool GSOPropertyObjectCalls::LinkPropertyValue(const std::string& name)
{
    const char* link = "$void@PropertyObject::LinkPropertyValue(string)";
    return Has(link) && Call(link, MakeString(name));
}

// Lets the script build its page into the given element. The browser is kept for the next refresh
// of the same element; another element replaces it.
bool GSOPropertyObjectCalls::PropertyBrowserRefresh(IBrowser& page)
{
    const char* refresh = "$void@PropertyObject::PropertyBrowserRefresh(Browser)";
    if (!m_context || !Has(refresh) || !GameBrowser::ScriptClass())
        return false;
    // Compared by address. The old browser is released before the new one is made, so if making it
    // fails below, no browser is left.
    if (!m_pageBrowser || m_pageBrowser->GetElement() != &page) {
        ReleasePropertyBrowser();
        // Made in the context, it is of the script class "Browser" already.
        auto browser = std::make_unique<GameBrowser>(m_context);
        // Without an instance there is no reference to pass to the script; the unique_ptr destroys
        // the unfinished browser.
        if (!browser->instance)
            return false;
        if (m_context->Router())
            m_context->Router()->AddNode(browser.get());
        // Binding takes the element's live links for the script; they stay the page's.
        LiveHTML* links = page.liveHandler;
        // Emptied before the element is attached, so that binding finds no handler to take; the
        // page's own is put back right after.
        page.liveHandler = nullptr;
        browser->AttachElement(&page);
        page.SetLiveHandler(links);
        // The page is its object's asset's (a placed object's, a rule's, a library's).
        if (auto* scriptable = dynamic_cast<ScriptableObject*>(&m_object))
            if (const SpecReference spec = scriptable->GetSpec())
                browser->SetAssetSpec(spec->GetKUID(), spec->GetConfig());
        m_pageBrowser = std::move(browser);
    }
    const uint64_t reference = m_pageBrowser->GetInstance(nullptr);
    if (!reference)
        return false;
    GSRuntime::GSAddReference(reference); // the call takes one count over
    return Call(refresh, reference);
}

// Does nothing when no browser is kept, so it can be called repeatedly. Otherwise the element must
// still exist, as its link handler is read and written here.
void GSOPropertyObjectCalls::ReleasePropertyBrowser()
{
    if (!m_pageBrowser)
        return;
    // The browser leaves the router before it is destroyed, so the router keeps no node that is
    // gone.
    if (m_pageBrowser->router)
        m_pageBrowser->router->RemoveNode(m_pageBrowser.get());
    // Letting go of the element would delete its link handler, which is the page's own.
    IBrowser* page = m_pageBrowser->GetElement();
    LiveHTML* links = page ? page->liveHandler : nullptr;
    if (page)
        page->liveHandler = nullptr;
    m_pageBrowser.reset();
    // Only now, with the browser gone, can the page have its handler back; restored earlier, it
    // would be deleted with the binding.
    if (page)
        page->liveHandler = links;
}
