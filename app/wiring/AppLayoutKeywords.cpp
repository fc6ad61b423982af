#include "AppLayoutKeywords.h"

#include "ILayerList.h"
#include "IRuleList.h"
#include "browser/IBrowser.h"
#include "dialog/LayoutElements.h"
#include "display/IGraphDisplay.h"
#include "layout/WidgetLayoutElements.h"

namespace {

// "htmlbox": a page browser in the dialog (its pages are set by the dialog).
IElement* MakeBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

} // namespace

void RegisterProgramLayoutElements()
{
    RegisterWidgetLayoutElements();
    RegisterGraphLayoutElements();
    RegisterLayerListLayoutElements();
    RegisterRuleListLayoutElements();
    RegisterLayoutElement("htmlbox", &MakeBrowser);
}
