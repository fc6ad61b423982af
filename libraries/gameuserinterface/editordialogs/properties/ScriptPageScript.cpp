/*
 * Passes a property page's calls unchanged to the script behind it and returns the script's
 * answers as they are. The only state of its own is m_pageBuilt, set by PropertyBrowserRefresh and
 * read by the destructor to pair a built page with a release.
 */
#include "properties/ScriptPageScript.h"

#include "properties/PropertyScriptCalls.h"

ScriptPageScript::~ScriptPageScript()
{
    // A page script that was never refreshed has bound no browser, so it leaves the script's
    // alone.
    if (m_pageBuilt)
        m_script.ReleasePropertyBrowser();
}

bool ScriptPageScript::GetPropertyType(const std::string& key, std::string& out)
{
    return m_script.GetPropertyType(key, out);
}

bool ScriptPageScript::GetPropertyName(const std::string& key, std::string& out)
{
    return m_script.GetPropertyName(key, out);
}

bool ScriptPageScript::GetPropertyDescription(const std::string& key, std::string& out)
{
    return m_script.GetPropertyDescription(key, out);
}

bool ScriptPageScript::GetPropertyValue(const std::string& key, std::string& out)
{
    return m_script.GetPropertyValue(key, out);
}

bool ScriptPageScript::GetPropertyElementList(const std::string& key, std::vector<std::string>& out)
{
    return m_script.GetPropertyElementList(key, out);
}

bool ScriptPageScript::SetPropertyValue(const std::string& key, float value)
{
    return m_script.SetPropertyValue(key, value);
}

bool ScriptPageScript::SetPropertyValue(const std::string& key, int32_t value)
{
    return m_script.SetPropertyValue(key, value);
}

bool ScriptPageScript::SetPropertyValue(const std::string& key, const std::string& text, int32_t index)
{
    return m_script.SetPropertyValue(key, text, index);
}

bool ScriptPageScript::SetPropertyValue(const std::string& key, const std::string& text)
{
    return m_script.SetPropertyValue(key, text);
}

bool ScriptPageScript::LinkPropertyValue(const std::string& key)
{
    return m_script.LinkPropertyValue(key);
}

bool ScriptPageScript::PropertyBrowserRefresh()
{
    // Noted before the script runs: a refresh that fails may already have bound the element, and
    // it is released all the same.
    m_pageBuilt = true;
    return m_script.PropertyBrowserRefresh(m_page);
}
