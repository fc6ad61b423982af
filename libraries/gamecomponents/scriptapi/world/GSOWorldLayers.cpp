/*
 * Lets scripts show, hide and list the world's map layers, addressing them by name. The natives
 * read their arguments from the script stack and ask the host for the layer table at call time;
 * those that take a name turn it into a layer id first. A missing table and an unknown name are
 * treated alike. Answers go back on the same stack, and the setter pushes none.
 */
#include "args/GSNativeArgs.h"
#include "graph/LayerTable.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <string>
#include <vector>

using GSRuntime::GSStack;

namespace GSOWorldLayersLocal {

// The id of the named layer (route layers first); false when none.
bool FindLayer(const LayerTable* table, const Zel::PString& name, uint8_t& id)
{
    return table && table->FindLayerByName(name.TextOrEmpty(), id);
}

} // namespace GSOWorldLayersLocal

void GSOWorld::NativeSetLayerVisible(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false) || !Allowed())
        return;
    // Just the low byte of the argument counts: 1 or 255 shows the layer, while 0 or 256 hides it.
    const bool visible = (GSRuntime::GSNativeArgInt(stack, 2) & 0xff) != 0;
    LayerTable* table = m_host.GetLayerTable();
    uint8_t id = 0;
    // A layer already in the wanted state ends here, so a repeated call doesn't tell the host of a
    // change that didn't happen.
    if (!GSOWorldLayersLocal::FindLayer(table, name, id) || table->IsVisible(id) == visible)
        return;
    if (table->SetVisible(id, visible))
        m_host.OnLayerVisibilityChanged(id);
}

void GSOWorld::NativeIsLayerVisible(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    const LayerTable* table = m_host.GetLayerTable();
    uint8_t id = 0;
    // Zero stands for both a hidden layer and a name that isn't found, so a script can't tell them
    // apart by this answer.
    stack->PushInt(GSOWorldLayersLocal::FindLayer(table, name, id) && table->IsVisible(id) ? 1 : 0);
}

void GSOWorld::NativeGetLayerType(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    uint8_t id = 0;
    stack->PushInt(GSOWorldLayersLocal::FindLayer(m_host.GetLayerTable(), name, id) ? GetLayerKind(id) : 0);
}

void GSOWorld::NativeGetLayerList(GSStack* stack)
{
    const int32_t kind = GSRuntime::GSNativeArgInt(stack, 1);
    const LayerTable* table = m_host.GetLayerTable();
    std::vector<std::string> names;
    // Route layers are packed from id 0, session layers from id 128.
    for (const auto& [wanted, first] : {std::pair{1, 0}, std::pair{2, 128}}) {
        // Kind 3 asks for both groups, route layers first; a kind other than 1, 2 or 3 matches
        // neither and gives an empty array. With kind 2 and three session layers, the ids read are
        // 128, 129 and 130.
        if (!table || !(kind == wanted || kind == 3))
            continue;
        const int n = table->CountLayers(wanted);
        for (int i = 0; i < n; ++i)
            names.push_back(table->GetLayerName(uint8_t(first + i)));
    }
    auto* array = new GSRuntime::GSArray(context, true);
    array->Resize(int64_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        auto* text = new GSRuntime::GSString(context, names[i].c_str());
        const uint64_t reference = text->GetInstance(nullptr);
        array->SetReference(int64_t(i), reference, false, nullptr);
    }
    stack->PushNewArray(array);
}
