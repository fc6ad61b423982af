#pragma once

#include "PropertyLiveHTML.h"

class IBrowser;
class PropertyScriptCalls;

// A placed object's or a script library's script as its property page calls
// it: the page's calls are the script's, and the page is built into the given
// browser element. The script and the element outlive it; it lets the
// script's browser go when it goes. Where the script lives only.
class ScriptPageScript final : public PropertyObjectScript
{
public:
    ScriptPageScript(PropertyScriptCalls& script, IBrowser& page) : m_script(script), m_page(page) {}
    ~ScriptPageScript() override;
    ScriptPageScript(const ScriptPageScript&) = delete;
    ScriptPageScript& operator=(const ScriptPageScript&) = delete;

    bool GetPropertyType(const std::string& key, std::string& out) override;
    bool GetPropertyName(const std::string& key, std::string& out) override;
    bool GetPropertyDescription(const std::string& key, std::string& out) override;
    bool GetPropertyValue(const std::string& key, std::string& out) override;
    bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) override;
    bool SetPropertyValue(const std::string& key, float value) override;
    bool SetPropertyValue(const std::string& key, int32_t value) override;
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override;
    bool SetPropertyValue(const std::string& key, const std::string& text) override;
    bool LinkPropertyValue(const std::string& key) override;
    bool PropertyBrowserRefresh() override;

private:
    PropertyScriptCalls& m_script;
    IBrowser& m_page;
    bool m_pageBuilt = false;
};
