/*
 * Lays out three groups of configuration rows in one panel and moves their values to and from a
 * tag container. Build makes the groups and has to come first: Load, Save and Show skip a slot
 * that is still null. The name and id tables are read with the same index as m_groups, so their
 * orders must agree.
 */
#include "engine/EngineEditorPages.h"

#include "element/IElement.h"
#include "group/IAssetInterfaceGroup.h"

const std::array<const char*, EngineEditorPages::kPages> EngineEditorPages::kGroupNames = {"general", "engine",
                                                                                           "brakes"};
const std::array<const char*, EngineEditorPages::kPages> EngineEditorPages::kPageIds = {"GNRL", "ENGN", "BRKS"};

EngineEditorPages::EngineEditorPages() = default;

// Defined here, where IAssetInterfaceGroup is complete: the header only declares it, and
// unique_ptr needs the full type to delete a group.
EngineEditorPages::~EngineEditorPages() = default;

void EngineEditorPages::Build(IElement& panel, const TagContainer& config)
{
    for (size_t i = 0; i < kPages; ++i) {
        if (!m_groups[i])
            m_groups[i] = std::make_unique<IAssetInterfaceGroup>();
        IAssetInterfaceGroup& group = *m_groups[i];
        group.left = 4.0f;
        group.top = 30.0f;
        group.right = 230.0f;
        group.bottom = 320.0f;
        group.Build(Zel::PString(kGroupNames[i]), config);
        // Build can run again for another configuration: the groups are reused, and one already
        // under this panel is not attached twice.
        if (group.GetParent() != &panel)
            IElement::AttachChild(&panel, &group);
    }
    Show("ENGN", true);
}

void EngineEditorPages::Load(const TagContainer& config)
{
    for (auto& group : m_groups)
        if (group)
            group->LoadValues(config);
}

void EngineEditorPages::Save(TagContainer& config)
{
    for (auto& group : m_groups)
        if (group)
            group->SaveValues(config);
}

void EngineEditorPages::Show(const std::string& page, bool advanced)
{
    // Ids are compared exactly, so an unknown page hides all the groups.
    for (size_t i = 0; i < kPages; ++i)
        if (m_groups[i])
            m_groups[i]->SetVisible(advanced && page == kPageIds[i]);
}
