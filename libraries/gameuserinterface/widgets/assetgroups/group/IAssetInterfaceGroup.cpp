/*
 * Builds a column of label and box rows from a group definition and moves text between those boxes
 * and a configuration. Build looks the group up by the configuration's kind, creates a row for
 * each field name and lets Init fill it. LoadValues and SaveValues later walk the same definition
 * and find the rows through m_fields, while ReadPath and WritePath turn slash paths into nested
 * containers. An edit comes back through OnChildEvent, which validates the row as a ConfigTag and
 * leaves the findings in m_log, where Draw picks its background colour. Build has to run before
 * loading or saving, as both return at once without a definition.
 */
#include "group/IAssetInterfaceGroup.h"

#include "controls/IEditBox.h"
#include "definitions/ValidationDefinitions.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

Zel::PString P(const char* text) { return Zel::PString(text); }

// Packs four characters with the first in the top byte, so "VALU" gives 0x56414C55. The uint8_t
// casts keep a negative char from spreading sign bits over the other bytes. Four characters are
// read without a length check, so the text must have at least that many.
uint32_t FourCC(const char* code)
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

std::string Text(const TagContainer& container, const char* tag)
{
    if (!container.IsAssigned())
        return std::string();
    return container.GetString(P(tag)).TextOrEmpty();
}

// The child names of a container, in container order.
std::vector<std::string> ChildNames(const TagContainer& container)
{
    std::vector<std::string> names;
    if (!container.IsAssigned())
        return names;
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i)
        names.emplace_back(container.GetTagName(i).TextOrEmpty());
    return names;
}

} // namespace

// ---- IField -------------------------------------------------------------------

IAssetInterfaceGroup::IField::IField() : ConfigTag(Zel::PString()) {}

IAssetInterfaceGroup::IField::~IField() { DestroyChildren(); }

void IAssetInterfaceGroup::IField::DestroyChildren()
{
    // The pointers are cleared because Init may return false right after this, and LoadValue,
    // SaveValue and GetValue then rely on a null m_box to do nothing.
    delete m_label;
    m_label = nullptr;
    delete m_box;
    m_box = nullptr;
}

bool IAssetInterfaceGroup::IField::IsEditedType() const
{
    const std::string type = Text(m_definition, "type");
    return type == "string" || type == "int" || type == "float";
}

bool IAssetInterfaceGroup::IField::Init(const Zel::PString& name, const TagContainer& definition,
                                        const TagContainer& configuration)
{
    // Tested before any member changes, so a fresh row refused here keeps an empty definition and
    // IsEditedType stays false for it.
    if (Text(definition, "kind") != "value")
        return false;
    // A non-empty name marks a row that went through Init before; its old label and box go before
    // new ones are made.
    if (m_name.Length() > 0)
        DestroyChildren();
    m_name = name;
    m_definition = definition;
    // Name and definition are already stored here, so a row of another type, such as "bool", still
    // answers GetName and GetDataType although it has no box.
    if (!IsEditedType())
        return false;

    m_label = new IStatic();
    m_label->left = left + 6.0f;
    m_label->top = top;
    // The label ends 16 pixels before the box. In a row from 0 to 274 the box spans 194 to 274 and
    // the label 6 to 178.
    m_label->right = right - kBoxWidth - 10.0f - 6.0f;
    m_label->bottom = top + 15.0f;
    m_label->SetJustify('l');
    m_label->SetFit(true);
    const Zel::PString caption = definition.HasTag(P("interface-name")) ? definition.GetString(P("interface-name")) : name;
    m_label->SetText(caption);
    m_label->SetToolTip(caption);
    m_label->SetAnchors(false, true, false, false);
    IElement::AttachChild(this, m_label);

    m_box = new IEditBox();
    m_box->left = right - kBoxWidth;
    m_box->top = top;
    m_box->right = right;
    m_box->bottom = top + 16.0f;
    m_box->multiLine = false;
    m_box->background = 0.0f;
    const float yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    std::memcpy(m_box->textColour, yellow, sizeof yellow);
    m_box->SetId(FourCC("VALU"));
    m_box->SetAnchors(true, true, false, false);
    if (Text(definition, "type") != "string")
        m_box->SetJustify('r');
    IElement::AttachChild(this, m_box);

    // Comes after the box is made, since LoadValue returns early without one.
    LoadValue(configuration);
    return true;
}

void IAssetInterfaceGroup::IField::LoadValue(const TagContainer& configuration)
{
    if (!m_box || !IsEditedType())
        return;
    // An empty stored text and a missing tag look alike here, and both show the default: with
    // default "10" and no stored mass the box reads "10".
    std::string text = ReadPath(configuration, m_name.TextOrEmpty());
    if (text.empty())
        text = Text(m_definition, "default");
    m_box->SetText(text, true);
}

void IAssetInterfaceGroup::IField::SaveValue(TagContainer& configuration)
{
    if (!m_box || !IsEditedType())
        return;
    const std::string& text = m_box->GetText();
    const std::string def = Text(m_definition, "default");
    // A stored value that already reads as the default is left alone, which keeps its tag kind: a
    // text tag "10" does not become an int. A missing tag reads as "", so a default of "10" is
    // still written. With no default and an empty box both sides are "", and no containers are
    // created for nothing.
    if (text == def && ReadPath(configuration, m_name.TextOrEmpty()) == def)
        return;
    WritePath(configuration, m_name.TextOrEmpty(), text, Text(m_definition, "type").c_str());
}

void IAssetInterfaceGroup::IField::OnChildEvent(IElement* source, int32_t code)
{
    if (code == IEditBox::kTextChanged || code == IEditBox::kEnter) {
        // The log is emptied first so that it holds the findings of the latest text only. Validate
        // is given this row's definition and sees the row through the ConfigTag getters, so
        // GetValue must already return the new text.
        m_log.Clear();
        ConfigTag::Validate(m_definition, m_log);
        if (m_box) {
            const bool findings = m_log.GetErrorCount() > 0 || m_log.GetWarningCount() > 0;
            m_box->SetToolTip(findings ? m_log.GetText() : Zel::PString(""));
        }
    }
    IElement::OnChildEvent(source, code);
}

void IAssetInterfaceGroup::IField::Draw(DisplayInterface& display)
{
    const float* fill = nullptr;
    static constexpr float kRed[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr float kOrange[4] = {1.0f, 0.6f, 0.15f, 1.0f};
    // Errors win over warnings when the log holds both. The quad is drawn before the children, so
    // label and box appear on top of it.
    if (m_log.GetErrorCount() > 0)
        fill = kRed;
    else if (m_log.GetWarningCount() > 0)
        fill = kOrange;
    if (fill) {
        display.SetTextureMode(false);
        display.AddVertex(left, top, 0, 0, fill[0], fill[1], fill[2], fill[3]);
        display.AddVertex(right, top, 1, 0, fill[0], fill[1], fill[2], fill[3]);
        display.AddVertex(right, bottom, 1, 1, fill[0], fill[1], fill[2], fill[3]);
        display.AddVertex(left, bottom, 0, 1, fill[0], fill[1], fill[2], fill[3]);
        display.FlushPolygon(true);
        display.SetTextureMode(true);
    }
    display.PushState();
    display.ClipToRect(left, top, right, bottom);
    IElement::Draw(display);
    display.PopState();
}

Zel::PString IAssetInterfaceGroup::IField::GetName() const
{
    const char* name = m_name.TextOrEmpty();
    const char* slash = std::strrchr(name, '/');
    return slash ? Zel::PString(slash + 1) : m_name;
}

Zel::PString IAssetInterfaceGroup::IField::GetValue() const
{
    if (!m_box || !IsEditedType())
        return Zel::PString("");
    return Zel::PString(m_box->GetText().c_str());
}

Zel::PString IAssetInterfaceGroup::IField::GetContainerName() const
{
    const std::string name = m_name.TextOrEmpty();
    const size_t last = name.rfind('/');
    if (last == std::string::npos)
        return Zel::PString("");
    // For "x/y/z" last is 3 and earlier is 1, giving "/y"; for "x/y" there is no earlier slash,
    // giving "x". A slash at position 0 is handled apart because last - 1 would wrap around.
    const size_t earlier = last == 0 ? std::string::npos : name.rfind('/', last - 1);
    if (earlier == std::string::npos)
        return Zel::PString(name.substr(0, last).c_str());
    return Zel::PString(name.substr(earlier, last - earlier).c_str());
}

int32_t IAssetInterfaceGroup::IField::GetDataType() const
{
    return NIMLib::DataTypeFromName(Text(m_definition, "type").c_str());
}

// ---- paths ----------------------------------------------------------------------

std::string IAssetInterfaceGroup::ReadPath(const TagContainer& configuration, const char* path)
{
    if (!configuration.IsAssigned() || !path)
        return std::string();
    // Runs at each level of the recursion, so "/a//b" reads the same tag as "a/b".
    while (*path == '/')
        ++path;
    const char* slash = std::strchr(path, '/');
    if (!slash)
        return configuration.HasTag(P(path)) ? std::string(configuration.GetString(P(path)).TextOrEmpty()) : "";
    const std::string child(path, size_t(slash - path));
    if (!configuration.HasTag(P(child.c_str())))
        return std::string();
    const TagContainer soup = configuration.GetSoup(P(child.c_str()));
    if (!soup.IsAssigned())
        return std::string();
    // Each call uses up one container name: "smoke/rate" opens smoke, then reads rate from it.
    return ReadPath(soup, slash + 1);
}

void IAssetInterfaceGroup::WritePath(TagContainer& configuration, const char* path, const std::string& text,
                                     const char* type)
{
    if (!path)
        return;
    configuration.EnsureCreated();
    while (*path == '/')
        ++path;
    const char* slash = std::strchr(path, '/');
    if (slash) {
        const std::string child(path, size_t(slash - path));
        // Nothing is stored back after the recursion, so the soup must refer to the container
        // inside the configuration and not to a detached copy.
        TagContainer soup = configuration.GetOrAddSoup(P(child.c_str()));
        WritePath(soup, slash + 1, text, type);
        return;
    }
    if (!*path)
        return;
    const Zel::PString tag(path);
    const std::string kind = type ? type : "";
    // Removes only the last tag; containers opened on the way stay, even when empty. For numbers,
    // atoi and atof stop at the first character that does not fit, so "12a" is stored as the int
    // 12 and "abc" as 0.
    if (text.empty())
        configuration.RemoveTag(tag);
    else if (kind == "int")
        configuration.SetInt(tag, std::atoi(text.c_str()));
    else if (kind == "float")
        configuration.SetFloat(tag, float(std::atof(text.c_str())));
    else
        configuration.SetString(tag, Zel::PString(text.c_str()));
}

// ---- the pane ----------------------------------------------------------------------

IAssetInterfaceGroup::IAssetInterfaceGroup()
{
    // PlaceBar, Build and OnMouseWheel use m_bar without a null test, so it has to exist for the
    // whole life of the pane.
    m_bar = new IScrollBar();
    SetScrollBar(m_bar);
    m_bar->SetScrollTarget(this);
    IElement::AttachChild(this, m_bar);
}

IAssetInterfaceGroup::~IAssetInterfaceGroup()
{
    // The rows first; the pane's own destructor deletes the bar with the
    // children that remain.
    ClearFields();
    m_definition.Reset();
}

void IAssetInterfaceGroup::PlaceBar()
{
    m_bar->left = right - kBarWidth;
    m_bar->top = top;
    m_bar->right = right;
    m_bar->bottom = bottom;
}

void IAssetInterfaceGroup::ClearFields()
{
    // Pointers obtained earlier from FindField or GetValueBox are dangling after this, and Build
    // calls it too.
    for (auto& entry : m_fields)
        delete entry.second;
    m_fields.clear();
}

void IAssetInterfaceGroup::Build(const Zel::PString& groupName, const TagContainer& configuration)
{
    ClearFields();
    // Reset before the lookup, so an unknown kind or group leaves no definition behind and later
    // loads and saves do nothing.
    m_definition.Reset();
    const std::string kind = Text(configuration, "kind");
    TagContainer group;
    if (!kind.empty() && ValidationDefinitions::GetInterfaceGroup(P(kind.c_str()), groupName, group) &&
        group.IsAssigned())
        m_definition = group;
    // Must precede the rows, whose width is taken from the bar's: a 300-pixel pane less 16 for the
    // bar and 10 spare gives rows of 274.
    PlaceBar();
    float x = left;
    float y = top;
    const TagContainer fields = m_definition.IsAssigned() ? m_definition.GetSoup(P("fields")) : TagContainer();
    const float barWidth = m_bar->Width();
    for (const std::string& name : ChildNames(fields)) {
        auto* field = new IField();
        field->left = x;
        field->top = y;
        field->right = x + (Width() - barWidth - 10.0f);
        field->bottom = y + kRowHeight;
        const TagContainer definition = fields.GetSoup(P(name.c_str()));
        // The edges are set before this because Init places label and box from them. The result is
        // not needed: a refused row still joins the map and takes up its height.
        field->Init(P(name.c_str()), definition, configuration);
        field->SetAnchors(false, true, false, false);
        IElement::AttachChild(this, field);
        auto it = m_fields.find(name);
        if (it != m_fields.end()) {
            // A repeated name: the later row takes the place in the map; the
            // earlier one goes, rather than staying an orphan child.
            delete it->second;
            it->second = field;
        } else {
            m_fields.emplace(name, field);
        }
        y += field->Height() + kRowGap;
    }
    // The height counts the gap below the last row, so three rows make 3 * 26 = 78 pixels.
    SetContentSizeDefaultStep(UIPoint{Width(), y - top}, true);
}

// Overwrites the text of each row with a box, including edits not yet saved. The definition from
// the last Build applies; the kind of this configuration is not compared with it.
void IAssetInterfaceGroup::LoadValues(const TagContainer& configuration)
{
    if (!m_definition.IsAssigned())
        return;
    for (const std::string& name : ChildNames(m_definition.GetSoup(P("fields"))))
        if (IField* field = FindField(name.c_str()))
            field->LoadValue(configuration);
}

void IAssetInterfaceGroup::SaveValues(TagContainer& configuration)
{
    if (!m_definition.IsAssigned())
        return;
    // Walks the definition and not m_fields, so values are written in the group's order instead of
    // the map's byte order.
    for (const std::string& name : ChildNames(m_definition.GetSoup(P("fields"))))
        if (IField* field = FindField(name.c_str()))
            field->SaveValue(configuration);
}

IAssetInterfaceGroup::IField* IAssetInterfaceGroup::FindField(const char* name) const
{
    auto it = m_fields.find(name ? name : "");
    return it == m_fields.end() ? nullptr : it->second;
}

bool IAssetInterfaceGroup::OnMouseWheel(float amount)
{
    IElement* captured = FindPointerTarget(0);
    // Leaving out this pane stops the call from recursing into itself. Leaving out the bar makes
    // its wheel steps go through the doubled amount below, where -1 becomes -2.
    if (captured && captured != m_bar && captured != this && captured->OnMouseWheel(amount))
        return true;
    return m_bar->OnMouseWheel(amount * 2.0f);
}

void IAssetInterfaceGroup::OnResized()
{
    // The bar's edges are plain numbers worked out from the pane's, so they are renewed before the
    // base class handles the new size.
    PlaceBar();
    IScrollablePane::OnResized();
}
