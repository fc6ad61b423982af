/*
 * Turns clicks on property links into script queries, an edit dialog and a write back to the
 * script. OpenURI reads the key and asks the script for its type; the type's id then picks the
 * prompt or the link call. Dialog answers arrive later through callbacks, which end in
 * OnPropertyEdited or in a template binding, and a change that calls for it rebuilds the page
 * through Refresh. A key waiting for the yes/no answer is kept in m_pendingKey between the two
 * steps.
 */
#include "PropertyLiveHTML.h"

#include "html/HTMLBuffer.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace propertylivehtml {

// Shown before the script is asked, so it stays up when the script's call succeeds but puts no
// page of its own in its place.
constexpr const char* kNotHandled = "<HTML><BODY><p><b>Error: PropertyBrowserRefresh() not handled.</b></p><p>The "
                                    "asset script failed to specify any properties for this asset.</p></BODY></HTML>";
constexpr const char* kScriptError = "<HTML><BODY><p><b>Error: PropertyBrowserRefresh() not handled.</b></p><p>A "
                                     "script error occurred while attempting to edit the properties of this "
                                     "asset.</p></BODY></HTML>";

} // namespace propertylivehtml

// The script is asked for its page before the constructor returns, so owner and target must be
// ready for use by then.
PropertyLiveHTML::PropertyLiveHTML(BrowserInterface* owner, PropertyObjectScript* target, PropertyPageDialogs* dialogs)
    : m_owner(owner), m_target(target), m_dialogs(dialogs)
{
    browser = owner;
    Refresh();
}

// This body runs before the LiveHTML destructor, which therefore finds browser null.
PropertyLiveHTML::~PropertyLiveHTML() { browser = nullptr; }

void PropertyLiveHTML::ShowPage(const char* html)
{
    if (!m_owner)
        return;
    HTMLBuffer page(html);
    m_owner->ShowHTML(m_owner->currentURL, page);
}

// Order matters: the fallback page goes up first so that a page built by the script replaces it.
// Showing it after the call would cover the script's page. Without an owner the script is not
// asked at all.
void PropertyLiveHTML::Refresh()
{
    if (!m_target || !m_owner)
        return;
    ShowPage(propertylivehtml::kNotHandled);
    if (!m_target->PropertyBrowserRefresh())
        ShowPage(propertylivehtml::kScriptError);
}

// Calls one of the string getters through a member pointer. A failed call is logged and gives an
// empty string, even if the getter had already written to out. m_target is used unchecked, so
// callers test it first.
std::string PropertyLiveHTML::CallString(bool (PropertyObjectScript::*call)(const std::string&, std::string&),
                                         const char* name, const std::string& key)
{
    std::string out;
    if (!(m_target->*call)(key, out)) {
        VoskLog::LogToCurrent(
            2, CXString::Format("PropertyLiveHTML::OpenURI() error: Could not call PropertyObject::%s(string)", name)
                   .Text());
        return std::string();
    }
    return out;
}

// The position in kWords is the id that the rest of the class switches on, so the order is fixed.
// Only the start of the type is compared: "float, 0, 120, 0.5" gives 0 and "integer" gives 1. An
// empty type matches no word and gives -1.
int32_t PropertyLiveHTML::GetPropertyTypeIDFromString(const std::string& key, const std::string& type)
{
    static const char* const kWords[] = {"float", "int", "list", "string", "link", "help", "holvar-object"};
    for (int32_t id = 0; id < 7; ++id)
        if (type.compare(0, std::strlen(kWords[id]), kWords[id]) == 0)
            return id;
    VoskLog::LogToCurrent(2, CXString::Format("PropertyLiveHTML::GetPropertyTypeIDFromString> Error: Property %s has "
                                              "unknown type %s.",
                                              key.c_str(), type.c_str())
                                 .Text());
    return -1;
}

std::string PropertyLiveHTML::LabelFor(const std::string& name)
{
    const size_t colon = name.find(':');
    if (colon != std::string::npos && colon + 1 == name.size())
        return name;
    return name + ":";
}

// sscanf stops at the first mismatch and leaves the remaining values at their defaults. "float"
// alone keeps 0, 255 and 1; "int, 1, 9" gives 1, 9 and step 1. The string format has two
// conversions, hence its separate call and fixed step.
void PropertyLiveHTML::ReadRange(int32_t id, const std::string& type, PropertyEditRequest& request)
{
    float values[3] = {0.0f, 255.0f, 1.0f};
    const char* format = id == 0 ? "float, %f, %f, %f" : id == 1 ? "int, %f, %f, %f" : "string, %f, %f";
    if (id == 3)
        std::sscanf(type.c_str(), format, &values[0], &values[1]);
    else
        std::sscanf(type.c_str(), format, &values[0], &values[1], &values[2]);
    request.minimum = values[0];
    request.maximum = values[1];
    request.step = id == 3 ? 1.0f : values[2];
}

void PropertyLiveHTML::OpenURI(const CXURL& link)
{
    if (!m_target)
        return;
    if (strcasecmp(link.host, "property") != 0)
        return;
    // The query is joined on again, so it counts as part of the key. A path of "/speed" gives the
    // key "speed".
    const std::string path = std::string(link.path) + link.query;
    if (path.empty() || path[0] != '/')
        return;
    const std::string key = path.substr(1);
    const std::string type = CallString(&PropertyObjectScript::GetPropertyType, "GetPropertyType", key);
    const int32_t id = GetPropertyTypeIDFromString(key, type);
    if (id >= 0 && id <= 3) {
        PromptForPropertyValue(key, id, true);
    } else if (id == 4) {
        // A followed link redraws the page once the script accepts it; id 6 makes the same call
        // without a redraw, and id 5 does nothing.
        if (m_target->LinkPropertyValue(key))
            Refresh();
    } else if (id == 6) {
        m_target->LinkPropertyValue(key);
    }
}

void PropertyLiveHTML::PromptForPropertyValue(const std::string& key, int32_t id, bool bindingPromptAllowed)
{
    if (!m_target || !m_dialogs)
        return;
    if (bindingPromptAllowed && m_target->IsTemplateMember()) {
        // Template binding is asked first; without a binding of this
        // property the plain prompt follows.
        m_pendingKey = key;
        m_dialogs->AskYesNo(InterfaceTextDB::GetString("$prop_bind_template_prompt", true).TextOrEmpty(),
                            [this, id](bool yes) { OnBindPromptAnswered(id, yes); });
        return;
    }
    // Lists go to their own prompt because they need the element list and a flag in place of a
    // numeric range.
    if (id == 2)
        return PromptForListPropertyValue(key);
    if (id != 0 && id != 1 && id != 3)
        return;
    const std::string type = CallString(&PropertyObjectScript::GetPropertyType, "GetPropertyType", key);
    PropertyEditRequest request;
    request.key = key;
    request.kind = id;
    ReadRange(id, type, request);
    request.label = LabelFor(CallString(&PropertyObjectScript::GetPropertyName, "GetPropertyName", key));
    request.description = CallString(&PropertyObjectScript::GetPropertyDescription, "GetPropertyDescription", key);
    request.value = CallString(&PropertyObjectScript::GetPropertyValue, "GetPropertyValue", key);
    // The request is captured by value, since the local one is gone if the dialog answers after
    // this method returns.
    m_dialogs->OpenEditDialog(request, [this, request](const PropertyEditResult& result) {
        OnPropertyEdited(request, result);
    });
}

void PropertyLiveHTML::OnBindPromptAnswered(int32_t id, bool yes)
{
    // The key is taken and cleared before anything else, so a second answer to the same question
    // finds it empty and does nothing.
    const std::string key = m_pendingKey;
    m_pendingKey.clear();
    if (key.empty() || !m_target || !m_target->HasTemplate() || id < 0 || id > 3)
        return;
    if (!yes) {
        m_target->BindTemplateProperty(key, std::string());
        // Passing false skips the binding question, which would otherwise be asked again without
        // end.
        return PromptForPropertyValue(key, id, false);
    }
    static const char* const kWords[] = {"float", "int", "list", "string"};
    const std::vector<std::string> choices = m_target->ListTemplateProperties(kWords[id]);
    if (choices.empty()) {
        std::string text = InterfaceTextDB::GetString("$prop_bind_template_no_props", true).TextOrEmpty();
        const std::string tag = "$(TYPE)";
        // Each search restarts at the front; the loop ends because none of the inserted words
        // contains the tag.
        for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag))
            text.replace(at, tag.size(), kWords[id]);
        m_dialogs->ShowWarning(text);
        return;
    }
    PropertyEditRequest request;
    request.key = key;
    request.kind = 2;
    request.label = LabelFor(CallString(&PropertyObjectScript::GetPropertyName, "GetPropertyName", key));
    request.description = CallString(&PropertyObjectScript::GetPropertyDescription, "GetPropertyDescription", key);
    request.choices = choices;
    // Kind 2 is borrowed here to pick a template property. The answer bypasses OnPropertyEdited,
    // which would store the chosen name as the property's value instead of binding it.
    m_dialogs->OpenEditDialog(request, [this, key](const PropertyEditResult& result) {
        if (!result.accepted || !m_target || !m_target->HasTemplate())
            return;
        m_target->BindTemplateProperty(key, result.text);
        Refresh();
    });
}

void PropertyLiveHTML::PromptForListPropertyValue(const std::string& key)
{
    const std::string type = CallString(&PropertyObjectScript::GetPropertyType, "GetPropertyType", key);
    // Stays 0 for a bare "list", leaving the flags at 0; "list, 1" gives 2048.
    int n = 0;
    std::sscanf(type.c_str(), "list, %d", &n);
    PropertyEditRequest request;
    request.key = key;
    request.kind = 2;
    request.flags = n != 0 ? 2048u : 0u;
    request.label = LabelFor(CallString(&PropertyObjectScript::GetPropertyName, "GetPropertyName", key));
    request.description = CallString(&PropertyObjectScript::GetPropertyDescription, "GetPropertyDescription", key);
    request.value = CallString(&PropertyObjectScript::GetPropertyValue, "GetPropertyValue", key);
    // A failure is only logged, and the dialog still opens with whatever choices the request
    // holds.
    if (!m_target->GetPropertyElementList(key, request.choices))
        VoskLog::LogToCurrent(2, "PropertyLiveHTML::PromptForListPropertyValue> Error: Could not call "
                                 "PropertyObject.GetPropertyElementList(string)");
    m_dialogs->OpenEditDialog(request, [this, request](const PropertyEditResult& result) {
        OnPropertyEdited(request, result);
    });
}

void PropertyLiveHTML::OnPropertyEdited(const PropertyEditRequest& request, const PropertyEditResult& result)
{
    if (!result.accepted || !m_target)
        return;
    bool called = false;
    // The argument types select the SetPropertyValue overload, so each kind must pass its own
    // result field. An unknown kind sets nothing and causes no redraw.
    switch (request.kind) {
    case 0:
        called = m_target->SetPropertyValue(request.key, result.number);
        break;
    case 1:
        called = m_target->SetPropertyValue(request.key, result.integer);
        break;
    case 2:
        called = m_target->SetPropertyValue(request.key, result.text, result.index);
        break;
    case 3:
        called = m_target->SetPropertyValue(request.key, result.text);
        break;
    default:
        break;
    }
    if (called)
        Refresh();
}
