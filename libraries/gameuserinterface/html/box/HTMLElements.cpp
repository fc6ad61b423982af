/*
 * Turns one object token of a page into a live interface element. The token's style attribute
 * picks the class, and the matching branch configures the new element from the token's other
 * attributes, resolving skin files through the page. The steps after the branches apply to every
 * kind: the enabled, click-through, focus and tooltip settings, the rectangle, and the attachment
 * to the page's box. The returned entry ties the element to its token and to the link it was made
 * under.
 */
#include "box/IHTMLBox.h"

#include "assetpicker/IAssetPicker.h"
#include "browser/IBrowser.h"
#include "controls/IDatePicker.h"
#include "controls/IDial.h"
#include "controls/IEditBox.h"
#include "controls/IHTMLButton.h"
#include "controls/IHTMLClock.h"
#include "controls/ILine.h"
#include "controls/IProgress.h"
#include "controls/IRadio.h"
#include "driver/IDriverTextMenu.h"
#include "droplist/IDropList.h"
#include "html/HTMLBuffer.h"
#include "keyinput/IKeyInput.h"
#include "map/IMiniMap.h"
#include "orders/IDriverOrderBar.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "scoregauge/IScoreGauge.h"
#include "scroll/IScrollBar.h"
#include "thumbnails/IThumbnailDownloader.h"
#include "world/DriverHUDWorld.h"

#include <algorithm>
#include <cstring>

namespace {

// A token without a style attribute matches no name, so it falls through every test in
// CreateElement to the plain element.
bool StyleIs(const HTMLToken* t, const char* name)
{
    const char* value = nullptr;
    uint32_t length = 0;
    return t->GetAttribute("style", value, length) && HTMLNameEquals(value, length, name);
}

// What an order bar on a page reads of its world: a page holds no driving
// session, so the single-player defaults (the bar stays empty until a script
// binds a driver or a command queue).
DriverHUDWorld& PageHUDWorld()
{
    // Built on the first call and shared by every order bar that CreateElement makes, so it must
    // not hold anything that belongs to a single page.
    static DriverHUDWorld world;
    return world;
}

// "background" (skin slot 0) and "align" of a drop list on a page.
template <typename Resolve> void ConfigureTextLine(IDropList& list, const HTMLToken* t, Resolve&& resolve)
{
    // The resolver is passed in because ResolveFile belongs to the box and this is a free
    // function. An empty result leaves the slot as the list set it up.
    if (t->HasAttribute("background")) {
        const std::string path = resolve(t->GetAttributeString("background").c_str());
        if (!path.empty())
            list.SetSkinTexture(0, nullptr, path.c_str());
    }
    const std::string align = t->GetAttributeString("align");
    // Only "left" changes the justification; another value, or no align attribute, keeps what the
    // list already has.
    if (HTMLNameEquals(align.c_str(), uint32_t(align.size()), "left"))
        list.SetJustify(108);
}

} // namespace

IHTMLBox::ObjectEntry IHTMLBox::CreateElement(const HTMLToken* t, float x0, float y0, float x1, float y1,
                                              const HTMLToken* link)
{
    ObjectEntry entry;
    IElement* element = nullptr;
    // Skin files resolved through the page's sub-file cache; a missing one repeats the slot before.
    auto skinSlots = [&](IElement* e, const char* const* names, int32_t count) {
        // Holds the path of the slot before, for names the token lacks. An attribute that is
        // present but resolves to an empty path leaves its slot unset and also empties this, so
        // absent names after it set nothing either, until a later attribute resolves.
        std::string previous;
        for (int32_t slot = 0; slot < count; ++slot) {
            std::string path =
                t->HasAttribute(names[slot]) ? ResolveFile(t->GetAttributeString(names[slot]).c_str()) : previous;
            if (!path.empty())
                e->SetSkinTexture(slot, nullptr, path.c_str());
            previous = path;
        }
    };
    if (StyleIs(t, "driver-menu-button")) {
        auto* menu = new IDriverTextMenu();
        menu->SetText(t->GetAttributeInterned("name"));
        element = menu;
    } else if (StyleIs(t, "dial")) {
        auto* dial = new IDial();
        // This one texture path selects an asset image; any other value is ignored here and the
        // dial keeps its own look.
        if (HTMLNameEquals(t->GetAttributeString("texture").c_str(), uint32_t(t->GetAttributeString("texture").size()),
                           "newdriver/dcc/dcc_controller.tga"))
            dial->SetAssetImage(KUID(30501, 8971, 0));
        dial->Configure(t->GetAttributeFloat("min", 0.1f), t->GetAttributeFloat("max", 0.9f),
                        t->GetAttributeFloat("valmin", -1.0f), t->GetAttributeFloat("valmax", 1.0f),
                        t->GetAttributeFloat("step", 0.0f), t->GetAttributeFloat("clickstep", 1.0f),
                        t->GetAttributeFloat("value", 0.5f));
        dial->BindInternal();
        element = dial;
    } else if (StyleIs(t, "graphic-button")) {
        auto* radio = new IRadio();
        radio->SetText(t->GetAttributeInterned("name"));
        // Here the texture attribute holds the text of a KUID, not a file path as it does for the
        // dial.
        if (t->HasAttribute("texture"))
            radio->SetAssetImage(KUID::Parse(t->GetAttributeString("texture").c_str(), false));
        radio->SetTextScale(100.0f);
        radio->SetJustify('c');
        radio->SetDownOffset(0.0f, 1.0f);
        // The presence of the attribute counts, not its value: toggle="0" still turns the radio
        // tap off.
        radio->SetRadioTap(!t->HasAttribute("toggle"));
        element = radio;
    } else if (StyleIs(t, "thumbnail-downloader")) {
        auto* thumb = new IThumbnailDownloader();
        thumb->SetFromAttributes(t->GetAttributeString("asset"), t->GetAttributeInt("index", 0),
                                 t->GetAttributeInt("thumb-size", 0), t->GetAttributeString("crop"));
        element = thumb;
    } else if (StyleIs(t, "minimap")) {
        element = new IMiniMap();
    } else if (StyleIs(t, "preview")) {
        auto* view = new IView3D(nullptr);
        const KUID asset = KUID::Parse(t->GetAttributeString("asset").c_str(), true);
        // An asset that is absent or parses to a null KUID leaves the view without one instead of
        // setting a null asset.
        if (!asset.IsNull())
            view->SetAsset(asset);
        element = view;
    } else if (StyleIs(t, "asset-picker")) {
        auto* picker = new IAssetPicker();
        ConfigureTextLine(picker->GetDropList(), t, [this](const char* name) { return ResolveFile(name); });
        element = picker;
        entry.flags = 2;
    } else if (StyleIs(t, "driver-order-bar")) {
        element = new IDriverOrderBar(PageHUDWorld());
    } else if (StyleIs(t, "score-gauge")) {
        auto* gauge = new IScoreGauge();
        gauge->SetFromAttributes(t->GetAttributeString("star-thresholds"), uint32_t(t->GetAttributeInt("points", 0)),
                                 uint32_t(t->GetAttributeInt("high-score", 0)));
        element = gauge;
        entry.flags = 0;
    } else if (StyleIs(t, "button")) {
        auto* button = new IHTMLButton();
        // The position in this array is the skin slot, so the order must stay as it is. A button
        // with only "off" and "on" shows the "off" file in slots 0 to 3 and the "on" file in slots
        // 4 to 7, because each absent name repeats the slot before.
        static const char* const names[] = {"off", "off-over", "off-down", "off-down-over",
                                            "on",  "on-over",  "on-down",  "on-down-over"};
        skinSlots(button, names, 8);
        button->SetRepeatWhileHeld(t->HasAttribute("link-held"));
        element = button;
    } else if (StyleIs(t, "clock")) {
        auto* clock = new IHTMLClock();
        static const char* const names[] = {"face-texture", "seconds-texture", "minutes-texture", "hours-texture"};
        skinSlots(clock, names, 4);
        // A hand shows only for the value 1, which is also the default; 0 or 2 hides it.
        clock->SetSecondsVisible(t->GetAttributeInt("seconds-visible", 1) == 1);
        clock->SetMinutesVisible(t->GetAttributeInt("minutes-visible", 1) == 1);
        clock->SetHoursVisible(t->GetAttributeInt("hours-visible", 1) == 1);
        clock->SetSeconds(t->GetAttributeFloat("seconds", 0.0f));
        clock->SetMinutes(t->GetAttributeFloat("minutes", 0.0f));
        clock->SetHours(t->GetAttributeFloat("hours", 0.0f));
        element = clock;
    } else if (StyleIs(t, "slider")) {
        auto* bar = new IScrollBar(true);
        // The page size serves twice: it is part of the range, and a value above zero turns page
        // jumps on. Without the attribute it is 0 and they stay off.
        const float page = t->GetAttributeFloat("page-size", 0.0f);
        bar->SetRange(t->GetAttributeFloat("min", 0.0f), t->GetAttributeFloat("max", 0.0f), page);
        bar->SetPageJump(page > 0.0f);
        bar->SetDrawTrack(t->GetAttributeInt("draw-line", 0) != 0);
        bar->SetTickMarks(t->GetAttributeInt("draw-marks", 0) != 0);
        bar->SetHorizontal(t->HasAttribute("horizontal"));
        bar->SetThumbEnabled(true);
        // A themed slider takes its look from one asset, so its seven skin attributes are not
        // read. The value of the theme attribute is not looked at.
        if (t->HasAttribute("theme")) {
            bar->SetAssetImage(KUID(-1, 6255, 127));
        } else {
            static const char* const names[] = {"thumb", "thumb-over", "less",      "less-over",
                                                "more",  "more-over",  "background"};
            skinSlots(bar, names, 7);
        }
        bar->SetSizes(t->GetAttributeFloat("thumb-width", 16.0f), t->GetAttributeFloat("thumb-height", 16.0f),
                      t->GetAttributeFloat("arrow-width", 16.0f), t->GetAttributeFloat("arrow-height", 16.0f));
        element = bar;
    } else if (StyleIs(t, "browser")) {
        auto* browser = new IBrowser();
        // The embedded browser starts on an empty document under this page's base URL; the locale
        // source is handed over first so that it is in place when the document is shown.
        HTMLBuffer empty(true);
        browser->GetBox().SetLocaleSource(m_localeSource);
        browser->ShowHTML(GetBaseURL(), empty);
        browser->GetBox().SetScale(m_scale);
        // Inside a page with a live-link handler (a script's window) the
        // embedded browser's live links go to the same place.
        for (IElement* up = GetParent(); up; up = up->GetParent())
            if (auto* outer = dynamic_cast<IBrowser*>(up)) {
                // The embedded browser gets a clone, not the outer handler itself; when no clone
                // is returned, no handler is set.
                if (outer->liveHandler)
                    if (LiveHTML* clone = outer->liveHandler->CloneForEmbedded())
                        browser->SetLiveHandler(clone);
                // The walk ends at the nearest enclosing browser even if that one has no handler,
                // so a handler further out is not used.
                break;
            }
        element = browser;
    } else if (StyleIs(t, "text-line")) {
        auto* list = new IDropList(this, nullptr);
        list->SetDisplayText(Zel::PString(""));
        ConfigureTextLine(*list, t, [this](const char* name) { return ResolveFile(name); });
        element = list;
        entry.flags = 0;
    } else if (StyleIs(t, "edit-box")) {
        auto* edit = new IEditBox();
        // These four switches go by presence alone, so read-only="0" still makes the box
        // read-only.
        edit->multiLine = t->HasAttribute("multi-line");
        edit->readOnly = t->HasAttribute("read-only");
        edit->password = t->HasAttribute("masked");
        edit->reportFocusLoss = t->HasAttribute("link-on-focus-loss");
        element = edit;
        entry.flags = 0;
    } else if (StyleIs(t, "static-line")) {
        auto* line = new ILine();
        t->GetAttributeColour("color", line->colour);
        element = line;
        entry.flags = 0;
    } else if (StyleIs(t, "progress")) {
        auto* progress = new IProgress();
        // Values outside the range are cut to its ends: 1.5 becomes 1 and -0.2 becomes 0.
        progress->progress = std::clamp(t->GetAttributeFloat("progress", 0.0f), 0.0f, 1.0f);
        element = progress;
        entry.flags = 0;
    } else if (StyleIs(t, "keyinput")) {
        auto* key = new IKeyInput(t->GetAttributeString("id"), t->GetAttributeString("context"));
        key->SetKeysFromText(t->GetAttributeString("keybind"));
        element = key;
    } else if (StyleIs(t, "date-picker")) {
        auto* picker = new IDatePicker(GetWindowSystem(), this);
        picker->SetToday();
        // A date picker reports the loss of focus in every case, while an edit box does so only
        // when its token asks for it.
        picker->reportFocusLoss = true;
        element = picker;
        entry.flags = 0;
    } else {
        // An unknown or absent style still yields an element, so the object keeps its rectangle,
        // tooltip and link on the page.
        element = new IElement();
    }
    // These settings only switch things off. The default of 1 and an explicit 1 both leave the
    // element as its branch made it, so enabled="1" does not enable an element that starts out
    // disabled.
    if (t->GetAttributeInt("enabled", 1) == 0)
        element->SetDisabled(true);
    if (t->GetAttributeInt("can-click-through", 1) == 0)
        element->SetClickThrough(false);
    if (t->GetAttributeInt("can-recieve-focus", 1) == 0)
        element->SetFocusable(false, false);
    if (t->HasAttribute("tooltip"))
        element->SetToolTip(t->GetAttributeInterned("tooltip"));
    entry.element = element;
    entry.token = t;
    entry.link = link;
    element->left = x0;
    element->top = y0;
    element->right = x1;
    element->bottom = y1;
    // The drop list and the date picker receive this box in their constructors and may already be
    // its children; the test keeps such an element from being attached a second time.
    if (element->GetParent() != this)
        IElement::AttachChild(this, element);
    return entry;
}
