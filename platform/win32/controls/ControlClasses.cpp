// Registration of the control classes, as the system has them before any
// program code runs.

#include <atomic>

#include "Win32Log.h"
#include "internal/ControlSupport.h"

namespace {

// One row of the registration table, which the loop in RegisterControlClasses copies into a
// WNDCLASSEXW.
struct ClassEntry
{
    LPCWSTR name;
    WNDPROC proc;
    UINT style;
    LPCWSTR cursor;
};

std::atomic<bool> g_registered{false};

} // namespace

void win32::RegisterControlClasses()
{
    // exchange returns the previous value, so just one caller gets past this line, even when
    // several threads arrive together.
    if (g_registered.exchange(true))
        return;
    using namespace win32::controls;
    // The drop-down list of a combo box is a class of its own but runs on the list box's
    // procedure.
    const ClassEntry entries[] = {
        {WC_BUTTONW, &ButtonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {WC_STATICW, &StaticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {WC_EDITW, &EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM},
        {WC_LISTBOXW, &ListBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {WC_COMBOBOXW, &ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {u"ComboLBox", &ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
        {WC_SCROLLBARW, &ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW},
        {PROGRESS_CLASSW, &ProgressProc, 0, IDC_ARROW},
        {WC_TABCONTROLW, &TabProc, CS_DBLCLKS, IDC_ARROW},
        {ANIMATE_CLASSW, &AnimateProc, CS_DBLCLKS, IDC_ARROW},
        {TOOLTIPS_CLASSW, &TooltipProc, CS_SAVEBITS, IDC_ARROW},
        {DATETIMEPICK_CLASSW, &DateTimePickerProc, CS_DBLCLKS, IDC_ARROW},
        {MONTHCAL_CLASSW, &MonthCalendarProc, CS_DBLCLKS, IDC_ARROW},
    };
    InstallWindowScrollBars();
    for (const ClassEntry& e : entries) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        // CS_GLOBALCLASS lets any module in the process create these windows, whichever instance
        // handle it passes.
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        // Every window gets this many extra bytes, zeroed at creation, for its control's state.
        wc.cbWndExtra = kStateBytes;
        wc.hCursor = LoadCursorW(nullptr, e.cursor);
        wc.lpszClassName = e.name;
        // A failure is logged and the loop goes on, so one bad class doesn't cost the others.
        if (!RegisterClassExW(&wc))
            win32::Log::Write("RegisterControlClasses> a control class could not be registered");
    }
}

namespace {

// The classes exist before main, as the system's do.
struct Registrar
{
    // Runs during static initialisation; g_registered is constant-initialised and therefore ready
    // by then.
    Registrar() { win32::RegisterControlClasses(); }
} g_registrar;

} // namespace

// A reference to this symbol makes the linker take this object out of a static library, and
// g_registrar with it.
extern "C" const int Win32ControlClassesLinked = 1;
