#pragma once

#include "containers/TagContainer.h"

#include <array>
#include <memory>
#include <string>

class IAssetInterfaceGroup;
class IElement;

// What the engine editor asks of its property pages: each page's values read
// from and written into the engine's configuration, and the page shown.
class EngineEditorPageView
{
public:
    virtual ~EngineEditorPageView() = default;
    virtual void Load(const TagContainer& config) = 0;
    virtual void Save(TagContainer& config) = 0;
    // page "GNRL", "ENGN" or "BRKS"; no page's group shows outside the advanced view.
    virtual void Show(const std::string& page, bool advanced) = 0;
};

// The engine editor's three property pages over the rows of the engine's
// interface groups "general", "engine" and "brakes" (the installed
// validation definitions name their fields), each laid at (4, 30, 230, 320)
// in the advanced panel, one shown at a time. The pages own their groups;
// the panel only holds them as children. One thread.
class EngineEditorPages : public EngineEditorPageView
{
public:
    static constexpr size_t kPages = 3;
    static const std::array<const char*, kPages> kGroupNames;
    static const std::array<const char*, kPages> kPageIds;

    EngineEditorPages();
    ~EngineEditorPages() override;

    // Makes the groups' rows for the configuration's kind and attaches the
    // groups to the panel; only the engine page shows.
    void Build(IElement& panel, const TagContainer& config);

    void Load(const TagContainer& config) override;
    void Save(TagContainer& config) override;
    void Show(const std::string& page, bool advanced) override;

    IAssetInterfaceGroup* GetGroup(size_t page) const { return page < kPages ? m_groups[page].get() : nullptr; }

private:
    std::array<std::unique_ptr<IAssetInterfaceGroup>, kPages> m_groups;
};
