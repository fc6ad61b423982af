/*
 * Turns keywords of the dialog layout into widgets. Registration ties each keyword to a maker,
 * which creates one element with new, fills it from the request's word, arguments, font and
 * colour, and returns it to the caller. The makers keep no state of their own, but a scroll bar is
 * also linked to the element named as the previous one in its request.
 */
#include "layout/WidgetLayoutElements.h"
#include "grids/DLTextures.h"
#include "preview/ObjectPreviewCameraInterface.h"
#include "screenshot/IScreenshotList.h"

#include "dialog/LayoutElements.h"
#include "driver/IDriverTextMenu.h"
#include "droplist/IDropList.h"
#include "pane/IScrollablePane.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"
#include "textbox/ITextBox.h"

#include "strings/InterfaceTextDB.h"

#include <cstdio>

namespace WidgetLayoutDetail {

IElement* MakeStatic(const LayoutElementRequest& request)
{
    auto* label = new IStatic();
    const std::string& word = request.word;
    // An empty word, "no" and "_" all mean no caption. A word starting with '$' is a key looked up
    // in the text database, and anything else is shown as written.
    if (!word.empty() && word != "no" && word != "_")
        label->SetText(word[0] == '$' ? InterfaceTextDB::GetString(word.c_str(), true) : Zel::PString(word.c_str()));
    if (request.font)
        label->SetFont(request.font, request.fontSize);
    if (const float* c = request.textColour)
        label->SetTextColour(c[0], c[1], c[2], c[3]);
    return label;
}

IElement* MakeSlider(const LayoutElementRequest& request)
{
    float minimum = 0, maximum = 1, step = 0;
    // Numbers that are absent keep their defaults, because sscanf stops at the first one it cannot
    // read: "0,5" gives the range 0 to 5 with step 0, and an empty string gives 0 to 1.
    std::sscanf(request.arguments.c_str(), "%f,%f,%f", &minimum, &maximum, &step);
    auto* slider = new IScrollBar(false);
    slider->MakeSlider(minimum, maximum, step);
    return slider;
}

IElement* MakeVerticalScrollBar(const LayoutElementRequest& request)
{
    auto* bar = new IScrollBar(true);
    // The bar serves the element made before it, so "vscroll" must follow its partner in the
    // layout. Both directions are linked: the element reads the bar, and the bar knows what it
    // scrolls. Without a previous element the bar stays unconnected.
    if (request.previous) {
        request.previous->SetScrollBar(bar);
        bar->SetScrollTarget(request.previous);
    }
    return bar;
}

IElement* MakePane(const LayoutElementRequest& request)
{
    float width = 0, height = 0;
    // The blank in the format accepts any amount of white space, even none, so "200,400" and "200,
    // 400" read alike. A missing number stays 0.
    std::sscanf(request.arguments.c_str(), "%f, %f", &width, &height);
    auto* pane = new IScrollablePane();
    pane->SetContentSizeDefaultStep(UIPoint{width, height}, false);
    return pane;
}

// The box's list and scroll bar go beside it under the same parent.
IElement* MakeDropList(const LayoutElementRequest& request)
{
    return new IDropList(request.parent, nullptr);
}

IElement* MakeTextBox(const LayoutElementRequest& request)
{
    auto* box = new ITextBox(request.parent);
    box->UseThinScrollBar();
    if (const float* c = request.textColour)
        box->SetTextColour(c[0], c[1], c[2], c[3]);
    if (request.font)
        box->SetFont(request.font, request.fontSize);
    return box;
}

IElement* MakeDriverTextMenu(const LayoutElementRequest& request)
{
    auto* button = new IDriverTextMenu();
    const std::string& word = request.word;
    if (!word.empty() && word != "no" && word != "_")
        button->SetText(word[0] == '$' ? InterfaceTextDB::GetString(word.c_str(), true) : Zel::PString(word.c_str()));
    if (request.font)
        button->SetFont(request.font, request.fontSize);
    return button;
}

} // namespace WidgetLayoutDetail

void RegisterWidgetLayoutElements()
{
    // These three helpers register the keywords of other widget groups; the rest are registered
    // directly below.
    RegisterGridLayoutElements();    // "tbox"
    RegisterPreviewLayoutElements(); // "obox"
    RegisterScreenshotLayoutElements(); // "screenshotlist"
    RegisterLayoutElement("static", &WidgetLayoutDetail::MakeStatic);
    RegisterLayoutElement("slider", &WidgetLayoutDetail::MakeSlider);
    RegisterLayoutElement("vscroll", &WidgetLayoutDetail::MakeVerticalScrollBar);
    RegisterLayoutElement("pane", &WidgetLayoutDetail::MakePane);
    RegisterLayoutElement("droplist", &WidgetLayoutDetail::MakeDropList);
    RegisterLayoutElement("textbox", &WidgetLayoutDetail::MakeTextBox);
    RegisterLayoutElement("drivertextmenu", &WidgetLayoutDetail::MakeDriverTextMenu);
}
