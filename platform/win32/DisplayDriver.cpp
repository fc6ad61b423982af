#include "platform/win32/DisplayDriver.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/win32/HeadlessDriver.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/WindowManager.h"

namespace win32 {

namespace {

std::mutex& DriverMutex() {
  static std::mutex m;
  return m;
}

// Replaced drivers are kept alive: another thread may still be inside one.
std::vector<std::unique_ptr<DisplayDriver>>& Drivers() {
  static auto* drivers = new std::vector<std::unique_ptr<DisplayDriver>>;
  return *drivers;
}

std::atomic<DisplayDriver*> g_current{nullptr};

}  // namespace

void DisplayDriver::Install(std::unique_ptr<DisplayDriver> driver) {
  if (!driver) return;
  std::lock_guard<std::mutex> lock(DriverMutex());
  g_current.store(driver.get());
  Drivers().push_back(std::move(driver));
}

DisplayDriver& DisplayDriver::Current() {
  if (DisplayDriver* d = g_current.load()) return *d;
  std::lock_guard<std::mutex> lock(DriverMutex());
  if (!g_current.load()) {
    Drivers().push_back(std::make_unique<HeadlessDriver>());
    g_current.store(Drivers().back().get());
  }
  return *g_current.load();
}

void DisplayDriver::OnWindowChanged(HWND, WindowChange) {}

int DisplayDriver::GetSystemMetric(int index) const {
  const RECT screen = GetScreenRect();
  const RECT virt = GetVirtualScreenRect();
  const int cx = screen.right - screen.left;
  const int cy = screen.bottom - screen.top;
  switch (index) {
    case SM_CXSCREEN: return cx;
    case SM_CYSCREEN: return cy;
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CXFULLSCREEN: return cx;
    case SM_CYFULLSCREEN: return cy - 23;
    case SM_CXMAXIMIZED: return cx + 16;
    case SM_CYMAXIMIZED: return cy + 16;
    case SM_CXMAXTRACK: return virt.right - virt.left + 24;
    case SM_CYMAXTRACK: return virt.bottom - virt.top + 24;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CYSMCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return 4;
    case SM_CXPADDEDBORDER: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CXSIZE: return 36;
    case SM_CYSIZE: return 22;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 136;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return 1;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return 5;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
  }
}

}  // namespace win32

namespace win32::detail {

void NotifyDriver(HWND hwnd, WindowChange change) { DisplayDriver::Current().OnWindowChanged(hwnd, change); }

}  // namespace win32::detail

int GetSystemMetrics(int index) { return win32::DisplayDriver::Current().GetSystemMetric(index); }
