#include "assetpicker/IAssetPicker.h"

#include "droplist/DLEntryList.h"
#include "droplist/IDropList.h"
#include "scroll/IScrollBar.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

namespace iassetpicker {

std::atomic<AssetPickerCatalogue*> g_catalogue{nullptr};

std::vector<std::string> Split(const std::string& text, const char* separators)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

} // namespace iassetpicker

AssetPickerCatalogue* AssetPickerCatalogue::Get() { return iassetpicker::g_catalogue.load(); }
void AssetPickerCatalogue::Set(AssetPickerCatalogue* catalogue) { iassetpicker::g_catalogue.store(catalogue); }

bool AssetPickerFilter::CategoryMatches(const std::string& categories, const std::string& wanted)
{
    const std::vector<std::string> have = iassetpicker::Split(categories, ";, \t");
    for (const std::string& w : iassetpicker::Split(wanted, "|"))
        if (std::find(have.begin(), have.end(), w) != have.end())
            return true;
    return false;
}

bool AssetPickerFilter::Matches(const PickerAsset& asset) const
{
    if ((asset.status & PickerAsset::kRequired) != PickerAsset::kRequired || (asset.status & PickerAsset::kExcluded))
        return false;
    const bool inCategory = CategoryMatches(asset.categories, category) && (group.IsNull() || asset.group == group);
    return inCategory || CategoryMatches(asset.categories, bypass);
}

IAssetPicker::IAssetPicker()
    : m_list(new IDropList(this, nullptr)), m_category("NOT-A-REAL-CATEGORY"), m_bypass("NOT-A-REAL-CATEGORY")
{
    IDropList& list = *m_list;
    list.noFillRequests = true;
    list.byteLengthLimit = true;
    list.SetDisplayText(Zel::PString(""));
    list.listAlways = true;
    list.Layout(155.0f, 16.0f);
    list.maxCharacters = 32;
    list.minimum = 0.0f;
    list.maximum = 1.0f;
    list.SetJustify('l');
    // Rows show their status labels and the new-asset badge.
    list.statusLabels = true;
    IElement::AttachChild(this, m_list);
}

IAssetPicker::~IAssetPicker()
{
    if (m_list && m_list->GetParent() == this)
        m_list->DetachFromParent();
    delete m_list;
}

std::vector<std::string> IAssetPicker::ListProperties() const
{
    return {"category-filter", "category-filter-bypass-group", "group-filter", "selected-asset"};
}

std::string IAssetPicker::GetProperty(const std::string& name) const
{
    if (name == "category-filter")
        return m_category.TextOrEmpty();
    if (name == "category-filter-bypass-group")
        return m_bypass.TextOrEmpty();
    if (name == "group-filter")
        return m_group.ToString().TextOrEmpty();
    if (name == "selected-asset") {
        const KUID selected = m_list->GetSelectedKUID();
        return selected.IsNull() ? std::string() : std::string(selected.ToString().TextOrEmpty());
    }
    return std::string();
}

bool IAssetPicker::SetProperty(const std::string& name, const std::string& value)
{
    if (name == "category-filter" || name == "category-filter-bypass-group") {
        Zel::PString& field = name == "category-filter" ? m_category : m_bypass;
        const Zel::PString text(value.c_str());
        if (text != field) {
            field = text;
            Rebuild();
        }
        return true;
    }
    if (name == "group-filter") {
        const KUID parsed = KUID::Parse(value.c_str(), true);
        if (parsed.userId != m_group.userId || parsed.contentId != m_group.contentId) {
            AssetPickerCatalogue* catalogue = AssetPickerCatalogue::Get();
            m_group = catalogue && !parsed.IsNull() ? catalogue->ResolveObsolete(parsed) : parsed;
            Rebuild();
        }
        return true;
    }
    if (name == "selected-asset") {
        m_list->SelectKUID(KUID::Parse(value.c_str(), true));
        return true;
    }
    return false;
}

void IAssetPicker::Rebuild()
{
    ++m_rebuilds;
    const KUID remembered = m_list->GetSelectedKUID();
    DLEntryList& entries = m_list->GetEntryList();
    entries.DeleteAllEntries();
    AssetPickerCatalogue* catalogue = AssetPickerCatalogue::Get();
    if (catalogue) {
        AssetPickerFilter filter{m_category.TextOrEmpty(), m_bypass.TextOrEmpty(), m_group};
        for (const PickerAsset& asset : catalogue->Find(filter))
            entries.AddEntry(Zel::PString(asset.name.c_str()), 0, asset.kuid, 0, false, false);
    }
    if (!remembered.IsNull())
        m_list->SelectKUID(remembered);
}

std::vector<KUID> IAssetPicker::ListedAssets() const
{
    std::vector<KUID> out;
    DLEntryList& entries = m_list->GetEntryList();
    for (const DLEntry* entry : entries.rows)
        out.push_back(entry->asset);
    return out;
}

void IAssetPicker::LayOut()
{
    IDropList& list = *m_list;
    list.left = left;
    list.top = top;
    list.right = right;
    list.bottom = top + 20.0f;
    DLEntryList& entries = list.GetEntryList();
    entries.left = left;
    entries.top = top + 20.0f;
    entries.right = right;
    entries.bottom = bottom;
    if (IScrollBar* bar = list.GetScrollBarElement()) {
        bar->left = right - 16.0f;
        bar->top = top + 20.0f;
        bar->right = right;
        bar->bottom = bottom;
    }
}

void IAssetPicker::Draw(DisplayInterface& display)
{
    LayOut();
    IGroup::Draw(display);
}

void IAssetPicker::OnChildEvent(IElement* source, int32_t code)
{
    if (source == m_list && code == UIEvent::kValueChanged)
        source = this;
    IElement::OnChildEvent(source, code);
}
