#pragma once

#include "context/GSGameObject.h"
#include "library/GSClass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameBrowser;
class HolvarScriptContext;
class IBrowser;
class TagContainer;

// The "PropertyObject" methods of one script game object (a session rule's
// script, a placed object, a script library), called by signature in its
// context: its properties soup, the property page's getters and setters, and
// the page built by the script into a browser element through a script
// browser ("Browser") bound to the element, kept for later refreshes until
// released. The element's own live-link handler stays, so the page's links
// reach the property page, not the script. A missing method or a failed call
// answers false.
//
// The object's script thread only; no lock. The object and the context
// outlive it.
class GSOPropertyObjectCalls
{
public:
    GSOPropertyObjectCalls(GSRuntime::GSGameObject& object, HolvarScriptContext* context);
    ~GSOPropertyObjectCalls();
    GSOPropertyObjectCalls(const GSOPropertyObjectCalls&) = delete;
    GSOPropertyObjectCalls& operator=(const GSOPropertyObjectCalls&) = delete;

    bool IsPropertyObject() const;
    bool GetProperties(TagContainer& properties);
    bool SetProperties(const TagContainer& properties);
    bool SetPropertyValue(const std::string& name, int32_t value);
    bool SetPropertyValue(const std::string& name, float value);
    bool SetPropertyValue(const std::string& name, const std::string& value);
    bool SetPropertyValue(const std::string& name, const std::string& value, int32_t index);
    bool GetPropertyType(const std::string& name, std::string& type);
    bool GetPropertyElementList(const std::string& name, std::vector<std::string>& elements);
    bool GetPropertyName(const std::string& name, std::string& label);
    bool GetPropertyDescription(const std::string& name, std::string& text);
    bool GetPropertyValue(const std::string& name, std::string& value);
    bool LinkPropertyValue(const std::string& name);
    bool PropertyBrowserRefresh(IBrowser& page);
    void ReleasePropertyBrowser();
    GameBrowser* GetPropertyBrowser() const { return m_pageBrowser.get(); }

    // The object's class or one of its parents declares the method.
    bool Has(const char* signature) const;
    template <typename... Args>
    bool Call(const char* signature, Args... args)
    {
        return GSRuntime::GSCallScriptFunction(m_object.ScriptClass(), m_object.Header(), m_callContext, signature,
                                               args...);
    }
    // A copy of a Soup-returning method's answer.
    bool ReadSoup(const char* signature, TagContainer& out);
    // A string-returning method of one string argument; a null string answers "".
    bool ReadString(const char* signature, const std::string& name, std::string& out);
    // A new script string of the context (one count, handed over to a call).
    uint64_t MakeString(const std::string& text) const;

private:
    GSRuntime::GSGameObject& m_object;
    HolvarScriptContext* const m_context;
    GSRuntime::GSContext* const m_callContext;
    std::unique_ptr<GameBrowser> m_pageBrowser;
};
