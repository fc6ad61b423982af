#include "world/DlgEditWorldWindow.h"

#include "world/DlgEditWorld.h"

#include "controls/IClock.h"
#include "controls/IDatePicker.h"
#include "controls/IEditBox.h"
#include "controls/IRadio.h"
#include "droplist/IDropList.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"
#include "time/TTimeDate.h"

#include <cstdio>
#include <vector>

namespace dlgeditworldwindow
{
const char* const kPanes[] = {"GRPT", "GRPL", "GRPE"};
// Disabled while the colour controls are off.
const char* const kColourControls[] = {"CL_A", "CL_M", "CL_D", "FRED", "FGRE", "FBLU", "FOGD"};
const char* const kFogCaptions[] = {"FGDL", "FGDN", "FGDT"};
} // namespace dlgeditworldwindow

DlgEditWorldWindow::DlgEditWorldWindow(UIWindowSystem* system, DlgEditWorld& dialog, Runner run,
                                       DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "lyrEditWorld", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/EditWorld.txt");
    KUID environment, water;
    int64_t date = 0;
    m_run([&] {
        environment = m_dialog.GetEnvironmentChoice();
        water = m_dialog.GetWaterChoice();
        date = m_dialog.GetServices().GetDate();
    });
    m_syncing = true;
    FillAssetList("ENVI", "?ENV", environment);
    FillAssetList("WTER", "TX;ENV;AQUA", water);
    if (auto* picker = dynamic_cast<IDatePicker*>(Find("DATE")); picker && date > 0)
        picker->SetDateFromTime(date);
    if (auto* clock = dynamic_cast<IClock*>(Find("TIME")))
        clock->BindFloatVariable(&m_time);
    if (auto* box = dynamic_cast<IEditBox*>(Find("SLHT"))) {
        box->multiLine = false;
        box->mode = IEditBox::kDecimal;
        box->floatMin = -3000.0f;
        box->floatMax = 3000.0f;
    }
    // The search panel opens from the editor's own key, not from here.
    for (const char* id : {"SKYF", "WATF"})
        if (IElement* button = Find(id))
            button->SetVisible(false);
    m_syncing = false;
    Show(0, kCloseButton);
    Sync();
}

DlgEditWorldWindow::~DlgEditWorldWindow() = default;

void DlgEditWorldWindow::FillAssetList(const char* id, const char* categories, const KUID& chosen)
{
    auto* list = dynamic_cast<IDropList*>(Find(id));
    if (!list)
        return;
    std::vector<EditWorldServices::Asset> assets;
    m_run([&] { assets = m_dialog.GetServices().ListAssets(categories); });
    list->GetEntryList().DeleteAllEntries();
    int32_t selected = -1;
    for (size_t row = 0; row < assets.size(); ++row) {
        list->GetEntryList().AddEntry(Zel::PString(assets[row].name.c_str()), int32_t(row), assets[row].kuid, 0, false,
                                      false);
        if (assets[row].kuid == chosen)
            selected = int32_t(row);
    }
    if (assets.empty())
        list->GetEntryList().AddEntry(Zel::PString(Localise("$misc_undefined").c_str()), 0, KUID::Null(), 0, false,
                                      false);
    if (selected >= 0)
        list->SelectValue(selected);
}

void DlgEditWorldWindow::Sync(bool keepSnowText)
{
    if (CloseWhenDialogClosed())
        return;
    struct Shown
    {
        int32_t panel = 0;
        std::string title, traffic;
        bool colours = false, reset = true, running = false, trafficOn = false;
        float fogOpacity = 0.4f, time = 0.0f, snow = 0.0f, wind = 0.0f;
        KUID water;
    } shown;
    m_run([&] {
        EditWorldServices& services = m_dialog.GetServices();
        shown.panel = m_dialog.GetPanel();
        shown.title = m_dialog.GetTitle();
        shown.traffic = m_dialog.GetTrafficLabel();
        shown.colours = m_dialog.AreColourControlsEnabled();
        shown.reset = m_dialog.IsResetEnabled();
        shown.fogOpacity = m_dialog.GetFogLabelOpacity();
        shown.running = services.GetDayCycleRate() != 0.0f;
        shown.trafficOn = services.GetTraffic();
        shown.time = services.GetTimeOfDay();
        shown.snow = services.GetSnowLine();
        shown.wind = services.GetWind();
        shown.water = m_dialog.GetWaterChoice();
    });
    using namespace dlgeditworldwindow;
    m_syncing = true;
    if (IElement* caption = Find("TITL"))
        caption->SetText(Zel::PString(shown.title.c_str()));
    for (int32_t i = 0; i < 3; ++i)
        if (IElement* pane = Find(kPanes[i]))
            pane->SetVisible(i == shown.panel);
    for (const char* id : kColourControls)
        if (IElement* control = Find(id))
            control->SetDisabled(!shown.colours);
    for (const char* id : kFogCaptions)
        if (auto* caption = dynamic_cast<IStatic*>(Find(id))) {
            const float* colour = caption->GetTextColour();
            caption->SetTextColour(colour[0], colour[1], colour[2], shown.fogOpacity);
        }
    if (IElement* reset = Find("RDIU"))
        reset->SetDisabled(!shown.reset);
    if (auto* radio = dynamic_cast<IRadio*>(Find("DIUR")))
        radio->SetChecked(shown.running);
    if (auto* radio = dynamic_cast<IRadio*>(Find("CART")))
        radio->SetChecked(shown.trafficOn);
    if (IElement* caption = Find("CARD"))
        caption->SetText(Zel::PString(shown.traffic.c_str()));
    m_time = shown.time;
    if (auto* wind = dynamic_cast<IScrollBar*>(Find("WIND")))
        wind->SetValue(shown.wind, false);
    if (auto* box = dynamic_cast<IEditBox*>(Find("SLHT")); box && !keepSnowText) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(shown.snow));
        box->SetText(text, true);
    }
    // A refused water choice went back to the ground's.
    if (auto* list = dynamic_cast<IDropList*>(Find("WTER")); list && !(list->GetSelectedKUID() == shown.water))
        list->SelectKUID(shown.water);
    m_syncing = false;
}

void DlgEditWorldWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    bool keepSnowText = false;
    if ((id == "TABT" || id == "TABL" || id == "TABE") && (code == 1 || code == 2)) {
        m_run([&] { m_dialog.OnChildEvent(id, code); });
    } else if (id == "DATE" && (code == IEditBox::kTextChanged || code == IDatePicker::kCommitted)) {
        auto* picker = dynamic_cast<IDatePicker*>(Find("DATE"));
        if (!picker || picker->Year() == 0 || picker->Month() == 0 || picker->Day() == 0)
            return;
        m_run([&] {
            m_dialog.SetDate(int32_t(picker->Year()), int32_t(picker->Month()), int32_t(picker->Day()));
            m_dialog.OnChildEvent("DATE", code);
        });
    } else if (id == "TIME" && (code == 1 || code == 108)) {
        auto* clock = dynamic_cast<IClock*>(Find("TIME"));
        if (!clock)
            return;
        const float time = m_time;
        const int32_t keyframe = clock->GetSelectedKeyframe();
        m_run([&] {
            // The clock's drag sets the time of day; its keyframe pick the colours shown.
            if (code == 1)
                m_dialog.GetServices().SetTimeOfDay(time);
            m_dialog.SetSelectedKeyframe(keyframe);
            m_dialog.OnChildEvent("TIME", 108);
        });
    } else if ((id == "ENVI" || id == "WTER") && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find(id.c_str()));
        if (!list)
            return;
        const KUID chosen = list->GetSelectedKUID();
        m_run([&] {
            if (id == "ENVI")
                m_dialog.ChooseEnvironment(chosen);
            else
                m_dialog.ChooseWater(chosen);
            m_dialog.OnChildEvent(id, 108);
        });
    } else if (id == "WIND" && code == UIEvent::kValueChanged) {
        auto* wind = dynamic_cast<IScrollBar*>(Find("WIND"));
        if (!wind)
            return;
        const float strength = wind->GetValue();
        m_run([&] {
            m_dialog.GetServices().SetWind(strength);
            m_dialog.OnChildEvent("WIND", 108);
        });
    } else if (id == "SLHT" && code == IEditBox::kTextChanged) {
        auto* box = dynamic_cast<IEditBox*>(Find("SLHT"));
        if (!box)
            return;
        const std::string text = box->GetText();
        m_run([&] {
            m_dialog.SetSnowLineText(text);
            m_dialog.OnChildEvent("SLHT", 108);
        });
        keepSnowText = true;
    } else if ((id == "DIUR" || id == "CART" || id == "CL_A" || id == "CL_M" || id == "CL_D") &&
               code == IRadio::kCheckedChanged) {
        auto* radio = dynamic_cast<IRadio*>(Find(id.c_str()));
        const bool pressed = radio && radio->IsChecked();
        m_run([&] {
            m_dialog.SetToggle(id, pressed);
            m_dialog.OnChildEvent(id, 110);
        });
    } else if ((id == "RDIU" || id == "WOAD" || id == "WOED" || id == "WOFD") && code == 1) {
        m_run([&] {
            m_dialog.SetToggle(id, true);
            m_dialog.OnChildEvent(id, 110);
        });
    } else if (id == "VW_R" && code == 1) {
        m_run([&] { m_dialog.Close(); });
    } else {
        return;
    }
    Sync(keepSnowText);
}

bool DlgEditWorldWindow::OnAction(const std::string& action)
{
    if (action != "std_cancel" || IsWindowClosed())
        return false;
    m_run([&] { m_dialog.Close(); });
    Sync();
    return true;
}

void DlgEditWorldWindow::OnOutsideClose()
{
    m_run([&] { m_dialog.Close(); });
}
