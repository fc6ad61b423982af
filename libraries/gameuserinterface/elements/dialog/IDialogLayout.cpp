// Reading a dialog layout file into an IDialog: one statement a line, a
// keyword and its arguments. Layout files ship with content, so lines are cut
// at 1023 characters, files past 1 MiB are not read on, and tables are bounded.
#include "dialog/IDialog.h"
#include "dialog/IAdvanced.h"
#include "dialog/IFrame.h"
#include "dialog/ITabButton.h"

#include "controls/IButton.h"
#include "controls/IDatePicker.h"
#include "controls/IDial.h"
#include "controls/IClock.h"
#include "controls/IColors.h"
#include "controls/IEditBox.h"
#include "controls/ILine.h"
#include "controls/IProgress.h"
#include "controls/IRadio.h"
#include "dialog/IGroup.h"
#include "dialog/LayoutElements.h"
#include "fonts/FontManager.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "kuid/KUID.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "system/VoskLog.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace IDialogLayoutDetail {

constexpr size_t kMaxLine = 1023;
constexpr uint64_t kMaxFileBytes = 1024 * 1024;
constexpr int32_t kBookmarks = 100;

// Element kinds a layout may name that this reader does not make yet.
const char* const kUnavailable[] = {
    "textbox", "htmlbox", "drivertextmenu", "static", "tbox", "obox",
    "layerlist", "rulelist", "slider", "vscroll", "droplist", "graph",
    "screenshotlist",
};

// Lines the reader applies to any current element itself.
const char* const kGeneric[] = {
    "pos", "xpos", "ypos", "attach", "com", "val", "info", "tooltip", "bookmark", "default", "texture", "gettitle",
    "justify", "numeric", "marks", "disable", "hidden", "ontop", "onbottom", "tabchangesfocus", "can-click-through",
    "key", "rkey", "keyalways", "setfocus", "help", "end", "endgroup", "endpane", "merge",
};

bool Generic(const std::string& keyword)
{
    for (const char* k : kGeneric)
        if (keyword == k)
            return true;
    return false;
}

bool Unavailable(const std::string& keyword)
{
    for (const char* k : kUnavailable)
        if (keyword == k)
            return true;
    return false;
}

} // namespace IDialogLayoutDetail

class IDialogLayoutReader
{
public:
    IDialogLayoutReader(IDialog& dialog, const CXString& path, UIWindowSystem* system)
        : m_dialog(dialog), m_path(path), m_system(system),
          // Elements take "swiss12" until a defaultfont line names another.
          m_font(FontManager::Get().GetFont(Zel::PString("swiss12")))
    {
    }

    void Line(std::string line);
    // Double-click targets name bookmarks, which may be set further down.
    void Finish()
    {
        for (const auto& [element, slot] : m_doubleClicks)
            element->SetDoubleClickTarget(m_bookmarks[slot]);
    }

private:
    IElement* Parent() const
    {
        if (m_pane)
            return m_pane;
        if (m_group)
            return m_group;
        return &m_dialog;
    }
    void Adopt(IElement* element, bool attach = true)
    {
        if (attach)
            IElement::AttachChild(Parent(), element);
        m_current = element;
    }
    void ApplyText(IElement* element, const std::string& word)
    {
        if (word.empty() || word == "no" || word == "_")
            return;
        if (word[0] == '$')
            element->SetText(InterfaceTextDB::GetString(word.c_str(), true));
        else
            element->SetText(Zel::PString(word.c_str()));
    }
    static bool ReadColour(const std::string& args, float out[4])
    {
        float r = 0, g = 0, b = 0, a = 255.0f;
        if (std::sscanf(args.c_str(), "%f,%f,%f,%f", &r, &g, &b, &a) < 3)
            return false;
        out[0] = r / 255.0f;
        out[1] = g / 255.0f;
        out[2] = b / 255.0f;
        out[3] = a / 255.0f;
        return true;
    }
    IGroup* MakeGroup(int32_t slot, bool box = false)
    {
        if (!m_dialog.groups[slot]) {
            IGroup* group = box ? new IGroupBox() : new IGroup();
            IElement::AttachChild(&m_dialog, group);
            m_dialog.groups[slot] = group;
        }
        return m_dialog.groups[slot];
    }
    void Skipped(const std::string& keyword)
    {
        if (m_warned.insert(keyword).second)
            VoskLog::LogToCurrent(2, CXString::Format("IDialog::ReadConfig> '%s': %s elements are not available; "
                                                      "the lines are skipped",
                                                      m_path.Text(), keyword.c_str())
                                         .Text());
    }

    IDialog& m_dialog;
    CXString m_path;
    UIWindowSystem* m_system;
    IElement* m_current = nullptr;
    IDatePicker* m_datePicker = nullptr;
    IFrame* m_frame = nullptr;
    IAdvanced* m_advanced = nullptr;
    IGroup* m_group = nullptr;
    IButton* m_button = nullptr;
    IRadio* m_radio = nullptr;
    IEditBox* m_edit = nullptr;
    IDial* m_dial = nullptr;
    IElement* m_made = nullptr;
    IElement* m_lastText = nullptr;     // the latest "textbox" or "htmlbox"
    IElement* m_lastDropList = nullptr; // the latest "droplist"
    IElement* m_pane = nullptr;
    IElement* m_bookmarks[IDialogLayoutDetail::kBookmarks] = {};
    TTFont* m_font = nullptr;
    float m_fontSize = 1.0f;
    float m_textColour[4] = {1, 1, 1, 1};
    float m_tabY = 0.0f;
    std::set<std::string> m_warned;
    std::vector<std::pair<IElement*, int32_t>> m_doubleClicks;

public:
    bool ended = false;
};

void IDialogLayoutReader::Line(std::string line)
{
    using namespace IDialogLayoutDetail;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.size() < 3)
        return;
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos)
        return;
    size_t end = line.find_first_of(" \t", at);
    const std::string keyword = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (keyword.empty() || keyword[0] == ';')
        return;
    std::string args;
    if (end != std::string::npos) {
        const size_t first = line.find_first_not_of(" \t", end);
        if (first != std::string::npos)
            args = line.substr(first);
    }
    std::string word;
    {
        std::istringstream in(args);
        in >> word;
    }
    if (LayoutElementMaker maker = FindLayoutElement(keyword)) {
        LayoutElementRequest request;
        request.dialog = &m_dialog;
        request.parent = Parent();
        request.previous = m_current;
        request.arguments = args;
        request.word = word;
        request.font = m_font;
        request.fontSize = m_fontSize;
        request.textColour = m_textColour;
        if (IElement* made = maker(request)) {
            // A pane goes into the current group (else the dialog), never into another pane.
            const bool container = made->IsLayoutContainer();
            IElement::AttachChild(container ? (m_group ? static_cast<IElement*>(m_group) : &m_dialog) : Parent(), made);
            m_current = made;
            m_made = made;
            if (keyword == "textbox" || keyword == "htmlbox")
                m_lastText = made;
            else if (keyword == "droplist")
                m_lastDropList = made;
            if (container)
                m_pane = made;
        } else {
            m_current = nullptr;
        }
        return;
    }
    if (m_made && m_current == m_made && !Generic(keyword) && m_made->ApplyLayoutLine(keyword, args))
        return;
    IDialog& d = m_dialog;
    const int32_t border = d.hasBorder ? IDialog::kBorder : 0;
    int a = 0, b = 0, c = 0, e = 0;

    if (keyword == "dialogdims") {
        if (std::sscanf(args.c_str(), "%d,%d", &a, &b) == 2) {
            d.dialogWidth = a + border;
            d.dialogHeight = b + border;
        }
    } else if (keyword == "sourcedims") {
        if (std::sscanf(args.c_str(), "%d,%d", &a, &b) == 2) {
            d.sourceWidth = a + border;
            d.sourceHeight = b + border;
        }
    } else if (keyword == "dialog-grow") {
        if (std::sscanf(args.c_str(), "%d,%d,%d,%d", &a, &b, &c, &e) == 4) {
            d.minWidth = a + border;
            d.minHeight = b + border;
            d.maxWidth = c > 0 ? c + border : c;
            d.maxHeight = e > 0 ? e + border : e;
            d.hasGrowLimits = true;
        }
    } else if (keyword == "ismodal") {
        d.isModal = true;
    } else if (keyword == "overlay-buttons") {
        std::istringstream in(args);
        in >> d.overlayButtons[0] >> d.overlayButtons[1];
    } else if (keyword == "borderless") {
        if (d.hasBorder) {
            const int32_t k = IDialog::kBorder;
            if (d.sourceWidth)
                d.sourceWidth -= k;
            if (d.sourceHeight)
                d.sourceHeight -= k;
            d.dialogWidth -= k;
            d.dialogHeight -= k;
            d.minWidth -= k;
            d.minHeight -= k;
            if (d.maxWidth > 0)
                d.maxWidth -= k;
            if (d.maxHeight > 0)
                d.maxHeight -= k;
            d.hasBorder = false;
        }
    } else if (keyword == "dblclick") {
        if (m_current && std::sscanf(args.c_str(), "%d", &a) == 1 && a >= 0 && a < kBookmarks &&
            m_doubleClicks.size() < size_t(kBookmarks))
            m_doubleClicks.emplace_back(m_current, a);
    } else if (keyword == "bookmark") {
        if (m_current && std::sscanf(args.c_str(), "%d", &a) == 1 && a >= 0 && a < kBookmarks)
            m_bookmarks[a] = m_current;
    } else if (keyword == "default") {
        if (std::sscanf(args.c_str(), "%d", &a) == 1 && a >= 0 && a < kBookmarks && m_bookmarks[a])
            m_bookmarks[a]->ActivatePrimary();
    } else if (keyword == "texture") {
        if (!m_current)
            return;
        KUID kuid = KUID::Null();
        if (std::sscanf(args.c_str(), "%d:%d", &a, &b) == 2) {
            if (a >= -33554432 && a <= 33554431)
                kuid = KUID(a, b, a < 0 ? 127 : 0);
        } else if (std::sscanf(args.c_str(), "%d", &a) == 1) {
            kuid = KUID(-1, a, 127);
        }
        m_current->SetAssetImage(kuid);
    } else if (keyword == "gettitle") {
        if (m_current)
            d.OnTitleElement(m_current->GetId(), m_current);
    } else if (keyword == "editbox") {
        auto* edit = new IEditBox(Parent());
        edit->SetFont(m_font, m_fontSize);
        std::copy(m_textColour, m_textColour + 4, edit->textColour);
        edit->SetupForDialog(true);
        Adopt(edit);
        m_edit = edit;
    } else if (keyword == "datepicker") {
        auto* picker = new IDatePicker(m_system, Parent());
        picker->SetFont(m_font, m_fontSize);
        std::copy(m_textColour, m_textColour + 4, picker->textColour);
        picker->SetupForDialog(true);
        Adopt(picker);
        m_edit = picker;
        m_datePicker = picker;
    } else if (keyword == "keepopen") {
        if (m_datePicker)
            m_datePicker->KeepPanelOpen();
    } else if (keyword == "nobackground") {
        if (m_edit)
            m_edit->drawBackground = false;
    } else if (keyword == "clock") {
        float v[7] = {};
        std::sscanf(args.c_str(), "%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
        auto* clock = new IClock(m_dialog.GetClockEnvironment(), m_dialog.GetClockEditor());
        clock->Configure(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        Adopt(clock);
    } else if (keyword == "colors") {
        Adopt(new IColors(m_dialog.GetClockEnvironment(), m_dialog.GetClockEditor()));
    } else if (keyword == "progress") {
        Adopt(new IProgress());
    } else if (keyword == "line") {
        Adopt(new ILine());
    } else if (keyword == "webbrowser") {
        Adopt(new IElement(), false);
    } else if (keyword == "radio") {
        auto* radio = new IRadio();
        radio->SetFont(m_font, m_fontSize);
        ApplyText(radio, word);
        radio->SetTextScale(100.0f);
        Adopt(radio);
        m_radio = radio;
    } else if (keyword == "flash") {
        float f = -1.0f;
        std::sscanf(args.c_str(), "%f", &f);
        if (m_radio)
            m_radio->SetFlash(f);
    } else if (keyword == "hilitemode") {
        if (m_radio && std::sscanf(args.c_str(), "%d", &a) == 1)
            m_radio->SetHiliteMode(a > 0);
    } else if (keyword == "toggle") {
        if (m_radio)
            m_radio->SetToggle(true);
    } else if (keyword == "radiotap") {
        if (m_radio)
            m_radio->SetRadioTap(true);
    } else if (keyword == "merge") {
        std::vector<int32_t> marks;
        std::istringstream in(args);
        std::string token;
        while (marks.size() < size_t(kBookmarks) && std::getline(in, token, ',')) {
            std::istringstream number(token);
            int value = 0;
            if (!(number >> value))
                break;
            if (value < 0 || value >= kBookmarks)
                return;
            marks.push_back(value);
        }
        for (int32_t i : marks) {
            auto* radio = dynamic_cast<IRadio*>(m_bookmarks[i]);
            if (!radio)
                continue;
            for (int32_t j : marks)
                if (j != i)
                    if (auto* other = dynamic_cast<IRadio*>(m_bookmarks[j]))
                        radio->AddToGroup(other);
        }
    } else if (keyword == "tooltip") {
        if (m_current && !word.empty())
            m_current->SetToolTip(word[0] == '$' ? InterfaceTextDB::GetString(word.c_str(), true)
                                                 : Zel::PString(word.c_str()));
    } else if (keyword == "button") {
        auto* button = new IButton();
        button->SetFont(m_font, m_fontSize);
        button->SetJustify('r');
        button->SetOverlayColour(0.6f, 0.6f, 0.0f, 1.0f, 0.0f);
        ApplyText(button, word);
        button->SetTextScale(100.0f);
        Adopt(button);
        m_button = button;
    } else if (keyword == "repeat" || keyword == "horizontal") {
        const bool repeat = keyword == "repeat";
        if (m_button && m_current == m_button)
            repeat ? m_button->SetRepeat(true) : m_button->SetHorizontalMirror(true);
        else if (m_radio && m_current == m_radio)
            repeat ? m_radio->SetRepeat(true) : m_radio->SetHorizontalMirror(true);
    } else if (keyword == "rotate") {
        float f = 0.0f;
        if (m_radio && m_current == m_radio && std::sscanf(args.c_str(), "%f", &f) == 1)
            m_radio->SetRotation(f);
    } else if (keyword == "col_flare" || keyword == "col_hilite" || keyword == "col_normal") {
        float colour[4];
        if (!ReadColour(args, colour))
            return;
        if (m_button && m_current == m_button && keyword != "col_flare") {
            if (keyword == "col_hilite")
                m_button->SetHiliteColour(colour[0], colour[1], colour[2], colour[3]);
            else
                m_button->SetNormalColour(colour[0], colour[1], colour[2], colour[3]);
        } else if (m_radio && m_current == m_radio) {
            if (keyword == "col_flare")
                m_radio->SetFlareColour(colour[0], colour[1], colour[2], colour[3]);
            else if (keyword == "col_hilite")
                m_radio->SetHiliteColour(colour[0], colour[1], colour[2], colour[3]);
            else
                m_radio->SetNormalColour(colour[0], colour[1], colour[2], colour[3]);
        } else if (m_frame && m_current == m_frame && keyword == "col_normal") {
            std::copy(colour, colour + 4, m_frame->fill);
        } else if (m_advanced && m_current == m_advanced) {
            std::copy(colour, colour + 4,
                      keyword == "col_flare"    ? m_advanced->flareColour
                      : keyword == "col_hilite" ? m_advanced->highlightColour
                                                : m_advanced->normalColour);
        } else if (m_edit && m_current == m_edit && keyword != "col_flare") {
            std::copy(colour, colour + 4, keyword == "col_hilite" ? m_edit->highlightColour : m_edit->textColour);
        }
    } else if (keyword == "down_offset") {
        float x = 0, y = 0;
        if (m_radio && m_current == m_radio && std::sscanf(args.c_str(), "%f,%f", &x, &y) == 2)
            m_radio->SetDownOffset(x, y);
    } else if (keyword == "justify") {
        if (m_current && !word.empty())
            m_current->SetJustify(word[0]);
    } else if (keyword == "defaultfont") {
        static const struct
        {
            const char* word;
            const char* label;
        } names[] = {{"fontSwiss", "swiss"},           {"fontSwiss10", "swiss10"}, {"fontSwiss12", "swiss12"},
                     {"fontSwiss12italic", "swiss12_italic"}, {"font21bi", "font21"}, {"font12", "font12"},
                     {"fontCourier12", "courier12"}};
        std::string label = word;
        for (const auto& name : names)
            if (word == name.word)
                label = name.label;
        m_font = FontManager::Get().GetFont(Zel::PString(label.c_str()));
    } else if (keyword == "defaultfontsize") {
        std::sscanf(args.c_str(), "%f", &m_fontSize);
    } else if (keyword == "defaultfontcolor") {
        float colour[4];
        if (std::sscanf(args.c_str(), "%f, %f, %f, %f", &colour[0], &colour[1], &colour[2], &colour[3]) >= 3 ||
            ReadColour(args, colour)) {
            float r = 0, g = 0, bl = 0, al = 255;
            std::sscanf(args.c_str(), "%f, %f, %f, %f", &r, &g, &bl, &al);
            m_textColour[0] = r / 255.0f;
            m_textColour[1] = g / 255.0f;
            m_textColour[2] = bl / 255.0f;
            m_textColour[3] = al / 255.0f;
        }
    } else if (keyword == "com") {
        if (m_current)
            m_current->SetIdFromText(word.c_str());
    } else if (keyword == "info") {
        if (m_current && int32_t(d.m_infoFields.size()) < IDialog::kMaxInfoFields) {
            IElement probe;
            probe.SetIdFromText(word.c_str());
            d.m_infoFields.push_back(IDialog::InfoField{m_current, probe.GetId()});
        }
    } else if (keyword == "help") {
        (m_current ? m_current : static_cast<IElement*>(&d))->SetHelpText(Zel::PString(word.c_str()));
    } else if (keyword == "val") {
        if (m_current) {
            m_current->SetIdFromText(word.c_str());
            d.OnValueElement(m_current->GetId(), m_current);
        }
    } else if (keyword == "minimap") {
        IElement probe;
        probe.SetIdFromText(word.c_str());
        if (IElement* custom = d.CreateCustomElement(probe.GetId()))
            Adopt(custom);
    } else if (keyword == "key" || keyword == "rkey") {
        if (m_current && int32_t(d.m_keyBindings.size()) < IDialog::kMaxKeyBindings && !word.empty()) {
            d.m_keyBindings.push_back(IDialog::KeyBinding{m_group, m_current, Zel::PString(word.c_str()), keyword == "key"});
            d.hasKeyBindings = true;
        }
    } else if (keyword == "keyalways") {
        if (!d.m_keyBindings.empty())
            d.m_keyBindings.back().group = nullptr;
    } else if (keyword == "taby") {
        std::sscanf(args.c_str(), "%f", &m_tabY);
    } else if (keyword == "group" || keyword == "tgroup") {
        if (std::sscanf(args.c_str(), "%d", &a) != 1 || a < 0 || a >= IDialog::kGroupSlots)
            return;
        const bool fresh = d.groups[a] == nullptr;
        IGroup* group = MakeGroup(a);
        if (keyword == "tgroup" && fresh)
            group->slideOffset = 10000.0f;
        group->mode = keyword == "tgroup" ? IGroup::kTab : IGroup::kPlain;
        m_group = group;
        m_current = group;
    } else if (keyword == "egroup") {
        float w = 0, h = 0;
        char name[256] = {};
        if (std::sscanf(args.c_str(), "%d,%d,%f,%f,%255s", &a, &b, &w, &h, name) < 4)
            return;
        if (a < -1 || a >= IDialog::kGroupSlots || b < 0 || b >= IDialog::kGroupSlots)
            return;
        IGroup* parent = a >= 0 ? d.groups[a] : nullptr;
        const bool fresh = d.groups[b] == nullptr;
        IGroup* group = MakeGroup(b);
        if (fresh)
            group->slideOffset = 10000.0f;
        if (parent && parent != group) {
            group->parentGroup = parent;
            parent->childGroups.push_back(group);
            group->left = parent->left;
            group->top = parent->bottom;
        } else {
            group->left = 0;
            group->top = 0;
        }
        group->right = group->left + w;
        group->bottom = group->top + h;
        group->mode = IGroup::kExpandable;
        m_group = group;
        m_current = group;
    } else if (keyword == "tab") {
        if (!m_group || std::sscanf(args.c_str(), "%d", &a) != 1)
            return;
        auto* tab = new ITabButton(a);
        IElement::AttachChild(&m_dialog, tab);
        tab->SetGroup(m_group);
        m_group->tabButton = tab;
        const IGroup& g = *m_group;
        if (g.mode == IGroup::kExpandable) {
            tab->left = g.left + (g.Width() - 32.0f) / 2.0f + float(a);
            tab->top = g.bottom;
            tab->right = tab->left + 64.0f;
            tab->bottom = tab->top + 32.0f;
        } else {
            tab->left = g.left - 32.0f;
            tab->top = float(a) * 64.0f + m_tabY;
            tab->right = tab->left + 32.0f;
            tab->bottom = tab->top + 64.0f;
        }
        m_current = tab;
    } else if (keyword == "groupbox") {
        if (std::sscanf(args.c_str(), "%d", &a) != 1 || a < 0 || a >= IDialog::kGroupSlots)
            return;
        IGroup* group = MakeGroup(a, true);
        m_group = group;
        m_current = group;
    } else if (keyword == "frame") {
        auto* frame = new IFrame();
        Adopt(frame);
        m_frame = frame;
    } else if (keyword == "absorb_clicks") {
        if (m_frame && m_current == m_frame)
            m_frame->absorbClicks = true;
    } else if (keyword == "advanced") {
        char text[256] = {};
        if (std::sscanf(args.c_str(), "%d %255s", &a, text) < 1 || a < 0 || a >= IDialog::kGroupSlots ||
            !d.groups[a])
            return;
        auto* expander = new IAdvanced(d.groups[a], m_group);
        IElement::AttachChild(d.groups[a], expander);
        ApplyText(expander, text);
        m_current = expander;
        m_advanced = expander;
    } else if (keyword == "onlyiftoobig") {
        if (m_advanced)
            m_advanced->onlyIfTooBig = true;
    } else if (keyword == "endgroup") {
        m_group = nullptr;
    } else if (keyword == "lefttoright" || keyword == "wantgrouptitlebar" || keyword == "fixedwidth") {
        if (!m_group || m_current != m_group)
            return;
        if (keyword == "fixedwidth" && m_group->mode == IGroup::kTab)
            m_group->fixedWidth = true;
        else if (keyword == "lefttoright" && m_group->mode == IGroup::kPlain)
            m_group->slides = false;
        else if (keyword == "wantgrouptitlebar" && m_group->mode == IGroup::kPlain)
            m_group->titleBar = true;
    } else if (keyword == "disable") {
        if (m_current)
            m_current->SetDisabled(true);
    } else if (keyword == "hidden") {
        if (m_current)
            m_current->SetVisible(false);
    } else if (keyword == "ontop") {
        if (m_current)
            m_current->BringToFront();
    } else if (keyword == "onbottom") {
        if (m_current)
            m_current->SendToBack();
    } else if (keyword == "tabchangesfocus") {
        if (m_current)
            m_current->SetTabStop(true);
    } else if (keyword == "can-click-through") {
        if (m_current)
            m_current->SetClickThrough(true);
    } else if (keyword == "masked") {
        if (m_edit && m_current == m_edit)
            m_edit->password = true;
    } else if (keyword == "noedit") {
        if (m_edit && m_current == m_edit)
            m_edit->readOnly = true;
    } else if (keyword == "setfocus") {
        // The current element when it is the latest text box, HTML box or
        // edit box, else the latest drop list.
        IElement* target = m_current && (m_current == m_edit || m_current == m_lastText) ? m_current : m_lastDropList;
        if (target) {
            target->TakeFocus();
            target->OnFocusGained();
        }
    } else if (keyword == "pos") {
        float x = 0, y = 0, w = 0, h = 0;
        if (!m_current || std::sscanf(args.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h) != 4)
            return;
        if (m_pane) {
            if (m_current != m_pane) {
                x += m_pane->left;
                y += m_pane->top;
            }
        } else if (m_group) {
            if (m_current == m_group) {
                if (m_group->mode == IGroup::kTab)
                    y = -50.0f;
                else
                    x = 1.0f;
            } else {
                x += m_group->left;
                y += m_group->top;
            }
        }
        m_current->left = x;
        m_current->top = y;
        m_current->right = x + w;
        m_current->bottom = y + h;
        if (m_current == m_pane)
            m_pane->OnLayoutPlaced();
    } else if (keyword == "endpane") {
        m_pane = nullptr;
    } else if (keyword == "xpos" || keyword == "ypos") {
        float s = 0, o = 0;
        if (m_current && std::sscanf(args.c_str(), "%f,%f", &s, &o) == 2 &&
            int32_t(d.m_positionRules.size()) < IDialog::kMaxPositionRules)
            d.m_positionRules.push_back(IDialog::PositionRule{keyword == "ypos", m_current, s, o});
    } else if (keyword == "attach") {
        if (!m_current)
            return;
        bool l = m_current->AnchorLeft(), r = m_current->AnchorRight(), t = m_current->AnchorTop(),
             bo = m_current->AnchorBottom();
        for (char ch : word) {
            switch (ch) {
            case 'L': case 'l': l = true; break;
            case 'R': case 'r': r = true; break;
            case 'T': case 't': t = true; break;
            case 'B': case 'b': bo = true; break;
            default: break;
            }
        }
        m_current->SetAnchors(l, r, t, bo);
    } else if (keyword == "dial") {
        float v[7] = {};
        std::sscanf(args.c_str(), "%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
        auto* dial = new IDial();
        dial->Configure(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        Adopt(dial);
        m_dial = dial;
    } else if (keyword == "marks") {
        float v[4] = {};
        if (m_current && std::sscanf(args.c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]) == 4)
            m_current->SetRange(v[0], v[1], v[2], v[3]);
    } else if (keyword == "swatch") {
        float r = 0, g = 0, bl = 0;
        if (m_dial && std::sscanf(args.c_str(), "%f,%f,%f", &r, &g, &bl) == 3)
            m_dial->SetGlow(r, g, bl);
    } else if (keyword == "offset") {
        float x = 0, y = 0;
        if (m_dial && std::sscanf(args.c_str(), "%f,%f", &x, &y) == 2)
            m_dial->SetPlateOffset(x, y);
    } else if (keyword == "end") {
        ended = true;
    } else if (Unavailable(keyword)) {
        Skipped(keyword);
        m_current = nullptr;
    }
}

void IDialog::ReadConfig(UIWindowSystem* system, const char* path)
{
    CXAutoReference<HolvarAssetAccessor> accessor =
        GetHolvarAssetAccessorForLocalFolder(KOBGetResourcesFolder(), CXString("resources"));
    ReadConfig(system, accessor.Get(), CXString(path ? path : ""));
}

void IDialog::ReadConfig(UIWindowSystem* system, HolvarAssetAccessor* accessor, const CXString& path)
{
    std::unique_ptr<CXStream> stream = accessor ? accessor->OpenForReading(path, 0) : nullptr;
    if (!stream) {
        VoskLog::LogToCurrent(2, CXString::Format("IDialog::ReadConfig> unable to open '%s'", path.Text()).Text());
        return;
    }
    hasBorder = true;
    m_positionRules.clear();
    m_infoFields.clear();
    m_keyBindings.clear();
    for (IGroup*& group : groups)
        group = nullptr;
    IDialogLayoutReader reader(*this, path, system);
    std::string line;
    uint64_t total = 0;
    char buffer[4096];
    bool truncated = false;
    while (!reader.ended) {
        const uint64_t got = stream->ReadBytes(buffer, sizeof buffer);
        if (got == 0)
            break;
        total += got;
        if (total > IDialogLayoutDetail::kMaxFileBytes) {
            VoskLog::LogToCurrent(2, CXString::Format("IDialog::ReadConfig> '%s' is too large; read no further",
                                                      path.Text())
                                         .Text());
            break;
        }
        for (uint64_t i = 0; i < got && !reader.ended; ++i) {
            const char ch = buffer[i];
            if (ch == '\n' || ch == '\r') {
                reader.Line(line);
                line.clear();
                truncated = false;
                continue;
            }
            if (line.size() < IDialogLayoutDetail::kMaxLine)
                line.push_back(ch);
            else
                truncated = true;
        }
    }
    (void)truncated;
    if (!reader.ended && !line.empty())
        reader.Line(line);
    reader.Finish();
}
