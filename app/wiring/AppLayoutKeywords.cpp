#include "AppLayoutKeywords.h"

#include "ILayerList.h"
#include "IRuleList.h"
#include "display/IGraphDisplay.h"
#include "layout/WidgetLayoutElements.h"

void RegisterProgramLayoutElements()
{
    RegisterWidgetLayoutElements();
    RegisterGraphLayoutElements();
    RegisterLayerListLayoutElements();
    RegisterRuleListLayoutElements();
}
