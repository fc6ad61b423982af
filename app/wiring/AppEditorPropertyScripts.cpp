/*
 * Connects a properties page to a script object by forwarding each PropertyScriptCalls call
 * unchanged to a GSOPropertyObjectCalls bound to that object and its script context. The two
 * factory functions do the checking up front, so they hand out an adapter only for an object with
 * an instance, a script class and a HolvarScriptContext. The library variant first finds the
 * library object through the world's context and then passes the same checks.
 */
#include "AppEditorPropertyScripts.h"

#include "context/GSGameObject.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "objects/HolvarScriptLibrary.h"
#include "world/GSOPropertyObjectCalls.h"

namespace appeditorpropertyscripts
{

// Adds no checks or state of its own: results and out parameters are whatever m_calls leaves in
// them.
class ObjectScript final : public PropertyScriptCalls
{
public:
    ObjectScript(GSRuntime::GSGameObject& object, HolvarScriptContext* context) : m_calls(object, context) {}

    bool IsPropertyObject() const override { return m_calls.IsPropertyObject(); }
    bool GetProperties(TagContainer& properties) override { return m_calls.GetProperties(properties); }
    bool SetProperties(const TagContainer& properties) override { return m_calls.SetProperties(properties); }
    bool GetPropertyType(const std::string& key, std::string& out) override { return m_calls.GetPropertyType(key, out); }
    bool GetPropertyName(const std::string& key, std::string& out) override { return m_calls.GetPropertyName(key, out); }
    bool GetPropertyDescription(const std::string& key, std::string& out) override
    {
        return m_calls.GetPropertyDescription(key, out);
    }
    bool GetPropertyValue(const std::string& key, std::string& out) override
    {
        return m_calls.GetPropertyValue(key, out);
    }
    bool GetPropertyElementList(const std::string& key, std::vector<std::string>& out) override
    {
        return m_calls.GetPropertyElementList(key, out);
    }
    // The overloads are told apart by argument type alone. A plain double converts equally well to
    // float and int32_t and does not compile, so a caller has to choose one.
    bool SetPropertyValue(const std::string& key, float value) override { return m_calls.SetPropertyValue(key, value); }
    bool SetPropertyValue(const std::string& key, int32_t value) override
    {
        return m_calls.SetPropertyValue(key, value);
    }
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override
    {
        return m_calls.SetPropertyValue(key, text, index);
    }
    bool SetPropertyValue(const std::string& key, const std::string& text) override
    {
        return m_calls.SetPropertyValue(key, text);
    }
    bool LinkPropertyValue(const std::string& key) override { return m_calls.LinkPropertyValue(key); }
    bool PropertyBrowserRefresh(IBrowser& page) override { return m_calls.PropertyBrowserRefresh(page); }
    void ReleasePropertyBrowser() override { m_calls.ReleasePropertyBrowser(); }

private:
    GSOPropertyObjectCalls m_calls;
};

} // namespace appeditorpropertyscripts

std::unique_ptr<PropertyScriptCalls> MakeEditorPropertyScript(GSRuntime::GSGameObject& object)
{
    // The cast gives null both for a missing context and for one of another type, so one test
    // below covers the two.
    auto* context = dynamic_cast<HolvarScriptContext*>(object.context);
    if (!object.instance || !object.ScriptClass() || !context)
        return nullptr;
    return std::make_unique<appeditorpropertyscripts::ObjectScript>(object, context);
}

std::unique_ptr<PropertyScriptCalls> MakeEditorLibraryScript(W2WorldState& world, const KUID& library)
{
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
    HolvarScriptLibrary* object = context ? context->GetScriptLibrary(library) : nullptr;
    // A failed library has to be refused here, because MakeEditorPropertyScript does not ask
    // HasFailed.
    if (!object || object->HasFailed())
        return nullptr;
    return MakeEditorPropertyScript(*object);
}
