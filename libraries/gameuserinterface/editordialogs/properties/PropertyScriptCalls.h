#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IBrowser;
class TagContainer;

// The "PropertyObject" calls of the script behind a placed object or a
// script library, made where that script lives: its properties soup, the
// property page's getters and setters, and the page the script builds into
// a browser element (the element stays bound for later refreshes until
// released). A missing method or a failed call answers false.
class PropertyScriptCalls
{
public:
    virtual ~PropertyScriptCalls() = default;
    // The script's class is or derives from "PropertyObject".
    virtual bool IsPropertyObject() const = 0;
    virtual bool GetProperties(TagContainer& properties) = 0;
    virtual bool SetProperties(const TagContainer& properties) = 0;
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
    virtual bool PropertyBrowserRefresh(IBrowser& page) = 0;
    virtual void ReleasePropertyBrowser() = 0;
};
