#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "scroll/IScrollBar.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"

namespace uitest {

// Dialog windows read the installation's own layouts and string table (the
// resources folder, data/) while one of these lives; the widgets' layout
// keywords are registered.
class InstalledLayouts
{
public:
    explicit InstalledLayouts(const char* resources)
    {
        RegisterWidgetLayoutElements();
        InterfaceTextDB::SetFolder(CXString(resources));
        InterfaceTextDB::Invalidate();
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(resources), CXString("resources")));
        LayoutDialogWindow::SetLayoutAccessor(m_accessor.Get());
    }
    ~InstalledLayouts()
    {
        LayoutDialogWindow::SetLayoutAccessor(nullptr);
        InterfaceTextDB::SetFolder(CXString(""));
        InterfaceTextDB::Invalidate();
    }
    InstalledLayouts(const InstalledLayouts&) = delete;
    InstalledLayouts& operator=(const InstalledLayouts&) = delete;

private:
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};

// The window system's wheel turned by notch, wherever its pointer was last,
// until the bar stands at its end that way (0 for a positive notch, its upper
// limit for a negative one), at most 40 notches; that end.
inline float WheelToEnd(UIWindowSystem& system, const IScrollBar& bar, float notch)
{
    const float end = notch > 0.0f ? 0.0f : bar.UpperLimit();
    for (int i = 0; i < 40 && bar.GetValue() != end; ++i)
        system.OnWheel(notch);
    return end;
}

} // namespace uitest
