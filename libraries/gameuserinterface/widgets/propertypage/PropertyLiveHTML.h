#pragma once

#include "browser/IBrowser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The methods of the script class PropertyObject that the property page
// calls on the edited object, by signature. Each answers false when its call
// cannot run. The world's script layer wraps an object's instance in one;
// tests make their own.
class PropertyObjectScript
{
public:
    virtual ~PropertyObjectScript() = default;
    // "$string@PropertyObject::GetPropertyType(string)" and its kin.
    virtual bool GetPropertyType(const std::string& key, std::string& out) = 0;
    virtual bool GetPropertyName(const std::string& key, std::string& out) = 0;
    virtual bool GetPropertyDescription(const std::string& key, std::string& out) = 0;
    virtual bool GetPropertyValue(const std::string& key, std::string& out) = 0;
    virtual bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) = 0;
    virtual bool SetPropertyValue(const std::string& key, float value) = 0;
    virtual bool SetPropertyValue(const std::string& key, int32_t value) = 0;
    virtual bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) = 0;
    virtual bool SetPropertyValue(const std::string& key, const std::string& text) = 0;
    virtual bool LinkPropertyValue(const std::string& key) = 0;
    // "$void@PropertyObject::PropertyBrowserRefresh(Browser)": the script builds the page.
    virtual bool PropertyBrowserRefresh() = 0;
    // A session rule that belongs to a template (its properties may bind to the template's).
    virtual bool IsTemplateMember() const { return false; }
    // The member's template: whether there is one, its properties of a type
    // word ("float", "int" ...), and the binding of a property of the rule to
    // one of them (the empty name clears it).
    virtual bool HasTemplate() const { return false; }
    virtual std::vector<std::string> ListTemplateProperties(const std::string& /*typeWord*/) { return {}; }
    virtual void BindTemplateProperty(const std::string& /*key*/, const std::string& /*templateProperty*/) {}
};

// One edit prompt of the property page: the property edit dialog's kind
// (0 float, 1 int, 2 list, 3 string), its range and choices, and what the
// user gave back.
struct PropertyEditRequest
{
    std::string key;
    int32_t kind = 0;
    std::string value;
    std::string label;
    std::string description;
    float minimum = 0.0f;
    float maximum = 255.0f;
    float step = 1.0f;
    uint32_t flags = 0;
    std::vector<std::string> choices;
};

struct PropertyEditResult
{
    bool accepted = false;
    float number = 0.0f;
    int32_t integer = 0;
    std::string text;
    int32_t index = -1;
};

// Where the page opens its dialogs: the property edit dialog and the yes/no
// question of template binding. The answer comes through the callback.
class PropertyPageDialogs
{
public:
    virtual ~PropertyPageDialogs() = default;
    virtual void OpenEditDialog(const PropertyEditRequest& request,
                                std::function<void(const PropertyEditResult&)> done) = 0;
    virtual void AskYesNo(const std::string& question, std::function<void(bool yes)> answer) = 0;
    virtual void ShowWarning(const std::string& /*text*/) {}
};

// The live page through which a scripted object's properties are edited.
// The object's script builds the page when asked (PropertyBrowserRefresh);
// its "live://property/<key>" links come back here: the page asks the script
// about the property, opens the matching edit dialog and hands the result
// back through the script's SetPropertyValue or LinkPropertyValue.
//
// Property types: "float, min, max, step", "int, min, max, step",
// "list, n", "string, min, max", "link", "help", "holvar-object"; missing
// numbers are 0, 255 and 1. Interface thread only.
class PropertyLiveHTML : public LiveHTML
{
public:
    PropertyLiveHTML(BrowserInterface* owner, PropertyObjectScript* target, PropertyPageDialogs* dialogs);
    ~PropertyLiveHTML() override;

    void OnLiveLink(const CXURL& link) override { OpenURI(link); }
    void OpenURI(const CXURL& link);
    void Refresh();

    // -1 for an unknown type (logged).
    static int32_t GetPropertyTypeIDFromString(const std::string& key, const std::string& type);
    // The label with ":" appended unless its first colon is its last character.
    static std::string LabelFor(const std::string& name);
    // The request of the value prompt of a type (ids 0, 1, 3).
    static void ReadRange(int32_t id, const std::string& type, PropertyEditRequest& request);

    void PromptForPropertyValue(const std::string& key, int32_t id, bool bindingPromptAllowed);
    void PromptForListPropertyValue(const std::string& key);

private:
    std::string CallString(bool (PropertyObjectScript::*call)(const std::string&, std::string&), const char* name,
                           const std::string& key);
    void ShowPage(const char* html);
    void OnPropertyEdited(const PropertyEditRequest& request, const PropertyEditResult& result);
    void OnBindPromptAnswered(int32_t id, bool yes);

    BrowserInterface* m_owner;
    PropertyObjectScript* m_target;
    PropertyPageDialogs* m_dialogs;
    std::string m_pendingKey;
};
