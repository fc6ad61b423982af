/*
 * Moves property soups into and out of script objects by calling two script methods by signature.
 * Both directions first check that the needed callback is installed and the class has the method,
 * and only then make or fetch a script Soup. The maker is one atomic pointer for the whole
 * process.
 */
#include "objects/GSPropertySoup.h"

#include "context/GSContext.h"
#include "library/GSClass.h"
#include "values/GSObject.h"

#include <atomic>

using namespace GSRuntime;

namespace {

constexpr const char* kSetPropertiesCall = "$void@PropertyObject::SetProperties(Soup)";
constexpr const char* kGetPropertiesCall = "$Soup@PropertyObject::GetProperties()";

std::atomic<GSPropertySoup::SoupMaker> g_propertySoupMaker{nullptr};

// Looked up before anything is made: a reference handed to a call that
// cannot start would never be released.
bool DeclaresPropertyCall(GSObject& object, const char* signature)
{
    GSClass* cls = object.ScriptClass();
    // The index starts at -1, so a lookup that sets no method index counts as not declared.
    int32_t area = 0, method = -1;
    return cls && object.Header() && cls->FindFunctionInHierarchy(signature, &area, &method, nullptr) && method >= 0;
}

} // namespace

GSPropertySoup::SoupMaker GSPropertySoup::SetSoupMaker(SoupMaker maker)
{
    return g_propertySoupMaker.exchange(maker);
}

bool GSPropertySoup::HandToScript(GSObject& object, GSContext* context, const TagContainer& soup, Access access)
{
    const SoupMaker maker = g_propertySoupMaker.load();
    if (!maker || !DeclaresPropertyCall(object, kSetPropertiesCall))
        return false;
    TagContainer copy;
    if (!soup.IsNull())
        copy.CopyFrom(soup);
    // The new reference goes with the script call below, so it is not released here.
    const uint64_t handed = maker(context, copy, access);
    if (!handed)
        return false;
    return GSCallScriptFunction(object.ScriptClass(), object.Header(), context, kSetPropertiesCall, handed);
}

bool GSPropertySoup::ReadFromScript(GSObject& object, GSContext* context, TagContainer& soup)
{
    const GSContext::PayloadReader read = GSContext::GetPayloadReader();
    if (!read || !DeclaresPropertyCall(object, kGetPropertiesCall))
        return false;
    uint64_t answer = 0;
    if (!GSCallScriptFunction(object.ScriptClass(), object.Header(), context, kGetPropertiesCall, &answer) || !answer)
        return false;
    // The answer is read into a local container and released whether or not the read worked; the
    // caller's soup is written only after a good read.
    TagContainer shared;
    const bool ok = read(answer, shared);
    GSReleaseReference(answer);
    if (!ok)
        return false;
    soup.CopyFrom(shared);
    return true;
}
