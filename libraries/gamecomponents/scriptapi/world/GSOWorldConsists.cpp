#include "args/GSNativeArgs.h"
#include "soup/GSOSoup.h"
#include "stack/GSStack.h"
#include "train/TrainList.h"
#include "values/GSArray.h"
#include "values/GSString.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

using GSRuntime::GSStack;

namespace GSOWorldConsistsLocal {

// The last saved consist asked for and the asset found for it, for the
// process. A later ask for the same name tries that asset first.
struct Lookup
{
    std::mutex lock;
    std::string name;
    KUID kuid;
};

Lookup& LastLookup()
{
    static Lookup lookup;
    return lookup;
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The name filter's rule: a name in double quotes matches exactly, any other
// text matches a part of the name (letters compared without case).
bool NameMatches(const std::string& assetName, const std::string& asked)
{
    if (asked.size() >= 2 && asked.front() == '"' && asked.back() == '"')
        return Lower(assetName) == Lower(asked.substr(1, asked.size() - 2));
    return Lower(assetName).find(Lower(asked)) != std::string::npos;
}

} // namespace GSOWorldConsistsLocal

void GSOWorld::ForgetSavedConsistLookup()
{
    GSOWorldConsistsLocal::Lookup& last = GSOWorldConsistsLocal::LastLookup();
    std::lock_guard<std::mutex> hold(last.lock);
    last.name.clear();
    last.kuid = KUID::Null();
}

void GSOWorld::NativeGetPlannerSavedConsistList(GSStack* stack)
{
    auto* array = new GSRuntime::GSArray(context, true);
    int64_t n = 0;
    for (const KUID& kuid : m_host.FindSavedConsists(nullptr)) {
        const std::string name = m_host.GetAssetName(kuid);
        if (name.empty())
            continue;
        auto* text = new GSRuntime::GSString(context, name.c_str());
        array->SetReference(n++, text->GetInstance(nullptr), false, nullptr);
    }
    stack->PushNewArray(array);
}

void GSOWorld::NativeGetPlannerSavedConsist(GSStack* stack)
{
    Zel::String asked;
    if (!GSNativeArgs(stack).GetStringValue(1, asked, false))
        return stack->PushNativeObject(nullptr, nullptr);
    const std::string name = asked.Text();
    GSOWorldConsistsLocal::Lookup& last = GSOWorldConsistsLocal::LastLookup();
    std::vector<KUID> candidates;
    {
        std::lock_guard<std::mutex> hold(last.lock);
        if (!last.kuid.IsNull() && last.name == name)
            candidates.push_back(last.kuid);
    }
    std::vector<TrainConsistEntry> vehicles;
    KUID found = KUID::Null();
    // The remembered asset only while it still loads and still has a name
    // the request matches; else the filter is asked again.
    if (!candidates.empty() && GSOWorldConsistsLocal::NameMatches(m_host.GetAssetName(candidates[0]), name) &&
        m_host.LoadConsist(candidates[0], vehicles))
        found = candidates[0];
    if (found.IsNull())
        for (const KUID& kuid : m_host.FindSavedConsists(&name))
            if (m_host.LoadConsist(kuid, vehicles)) {
                found = kuid;
                break;
            }
    if (found.IsNull())
        return stack->PushNativeObject(nullptr, nullptr);
    {
        std::lock_guard<std::mutex> hold(last.lock);
        last.name = name;
        last.kuid = found;
    }
    TagContainer soup = TagContainer::MakeNew();
    for (size_t i = 0; i < vehicles.size(); ++i) {
        TagContainer entry = TagContainer::MakeNew();
        entry.SetKUID(Zel::PString("vehicle"), vehicles[i].kuid);
        entry.SetBool(Zel::PString("facing"), vehicles[i].facesForward);
        entry.SetString(Zel::PString("running-number"), Zel::PString(vehicles[i].runningNumber.c_str()));
        soup.SetSoup(Zel::PString(std::to_string(i).c_str()), entry);
    }
    // Locked: the soup's natives refuse to change it.
    stack->PushValue(GSOSoup::MakeScriptSoup(context, soup, true));
}
