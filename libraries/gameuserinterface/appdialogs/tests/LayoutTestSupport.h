#pragma once

#include "dialogwindows/LayoutDialogWindow.h"
#include "layout/WidgetLayoutElements.h"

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

} // namespace uitest
