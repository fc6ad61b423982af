/*
 * Resolves a control set's KUID text to its installed spec and turns that spec's controls into key
 * bindings, through one source object shared by the layout dialogs.
 */
#include "AppControlSets.h"

#include "containers/TagContainer.h"
#include "kuid/KUID.h"
#include "specs/SpecOfType.h"
#include "specs/ControlSetAssetSpec.h"

std::vector<KeyboardMap::KeyBinding> AppControlSets::GetBindings(const std::string& controlSet, uint32_t contextMask)
{
    const KUID kuid = KUID::Parse(controlSet.c_str(), false);
    if (kuid.IsNull() || contextMask == 0)
        return {};
    SpecReference found;
    GetSpecOfType<ControlSetSpec>(found, kuid, 0);
    const auto* set = found.As<ControlSetAssetSpec>();
    if (!set)
        return {};
    TagContainer controls = TagContainer::MakeNew();
    set->GetControls(controls);
    return KeyboardMap::ControlSetKeyBindings(contextMask, controls);
}

void AppControlSets::InstallForProgram()
{
    // A function static is built once even if threads race here, so repeated calls install the
    // same object.
    static AppControlSets* const source = new AppControlSets();
    LayoutDialogWindow::SetControlSetSource(source);
}
