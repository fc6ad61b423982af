// Hardware input: the input sink that drivers feed, and the cooking of queued
// input into window messages on the receiving thread.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DisplayDriver.h"
#include "InputSink.h"
#include "Win32.h"
#include "Win32Internal.h"
#include "WindowManager.h"

using win32::InputRecord;
using win32::MessageQueue;
using win32::WindowManager;
using win32::WindowRecord;
using namespace win32::detail;

namespace {

BYTE Generic(BYTE vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

BYTE Side(BYTE vk)
{
    switch (vk) {
    case VK_SHIFT:
        return VK_LSHIFT;
    case VK_CONTROL:
        return VK_LCONTROL;
    case VK_MENU:
        return VK_LMENU;
    default:
        return vk;
    }
}

BYTE OtherSide(BYTE side)
{
    switch (side) {
    case VK_LSHIFT:
        return VK_RSHIFT;
    case VK_RSHIFT:
        return VK_LSHIFT;
    case VK_LCONTROL:
        return VK_RCONTROL;
    case VK_RCONTROL:
        return VK_LCONTROL;
    case VK_LMENU:
        return VK_RMENU;
    case VK_RMENU:
        return VK_LMENU;
    default:
        return side;
    }
}

// Bit 7: down; bit 0: toggled by each press.
void SetDown(BYTE* state, BYTE vk, bool down)
{
    if (down) {
        if (!(state[vk] & 0x80))
            state[vk] ^= 0x01;
        state[vk] |= 0x80;
    } else {
        state[vk] &= static_cast<BYTE>(~0x80);
    }
}

void ApplyKey(BYTE* state, BYTE vk, BYTE side, bool down)
{
    if (side && side != vk) {
        SetDown(state, side, down);
        const bool any = (state[side] & 0x80) || (state[OtherSide(side)] & 0x80);
        SetDown(state, vk, any);
    } else {
        SetDown(state, vk, down);
    }
}

WPARAM MouseKeys(const BYTE* state)
{
    WPARAM mk = 0;
    if (state[VK_LBUTTON] & 0x80)
        mk |= MK_LBUTTON;
    if (state[VK_RBUTTON] & 0x80)
        mk |= MK_RBUTTON;
    if (state[VK_MBUTTON] & 0x80)
        mk |= MK_MBUTTON;
    if (state[VK_XBUTTON1] & 0x80)
        mk |= MK_XBUTTON1;
    if (state[VK_XBUTTON2] & 0x80)
        mk |= MK_XBUTTON2;
    if (state[VK_SHIFT] & 0x80)
        mk |= MK_SHIFT;
    if (state[VK_CONTROL] & 0x80)
        mk |= MK_CONTROL;
    return mk;
}

void Push(MessageQueue* q, InputRecord rec, UINT qsBits)
{
    rec.serial = q->nextInputSerial++;
    q->input.push_back(rec);
    q->Notify(qsBits);
}

void QueueMouse(WindowManager& wm, UINT msg, WORD xButton, BYTE vk, bool down, uint32_t time)
{
    WindowRecord* target = wm.Find(wm.capture);
    if (!target)
        target = wm.WindowAt(wm.cursor);
    if (!target || !target->queue)
        return;
    MessageQueue* q = target->queue;
    const WPARAM keys = MouseKeys(wm.asyncKeys);
    // Moves coalesce: the thread sees only the latest position.
    if (msg == WM_MOUSEMOVE && !q->input.empty()) {
        InputRecord& last = q->input.back();
        if (last.message == WM_MOUSEMOVE && !last.cooked && !last.cooking && last.target == target->hwnd) {
            last.pt = wm.cursor;
            last.time = time;
            last.wParam = keys;
            q->Notify(QS_MOUSEMOVE);
            return;
        }
    }
    InputRecord rec;
    rec.message = msg;
    rec.target = target->hwnd;
    rec.pt = wm.cursor;
    rec.time = time;
    rec.wParam = keys | (static_cast<WPARAM>(xButton) << 16);
    rec.vk = vk;
    rec.down = down;
    Push(q, rec, msg == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
}

// WM_MOUSELEAVE for a window tracked with TrackMouseEvent once the cursor is
// no longer over its client area.
void CheckLeave(WindowManager& wm)
{
    WindowRecord* tracked = wm.Find(wm.leaveTrack);
    if (!tracked) {
        wm.leaveTrack = nullptr;
        return;
    }
    RECT client = wm.ClientRectOnScreen(tracked);
    if (wm.WindowAt(wm.cursor) == tracked && PtInRect(&client, wm.cursor))
        return;
    wm.leaveTrack = nullptr;
    if (tracked->queue)
        PostLocked(tracked->queue, tracked->hwnd, WM_MOUSELEAVE, 0, 0);
}

MessageQueue* ForegroundQueue(WindowManager& wm)
{
    WindowRecord* f = wm.Find(wm.foreground);
    return f ? f->queue : nullptr;
}

InputRecord* FindRecord(MessageQueue* q, uint64_t serial)
{
    for (InputRecord& r : q->input) {
        if (r.serial == serial)
            return &r;
    }
    return nullptr;
}

void Finish(MessageQueue* q, uint64_t serial, const MSG* msg)
{
    for (auto it = q->input.begin(); it != q->input.end(); ++it) {
        if (it->serial != serial)
            continue;
        if (msg) {
            it->cooking = false;
            it->cooked = true;
            it->msg = *msg;
        } else {
            q->input.erase(it);
        }
        return;
    }
}

bool IsButtonDown(UINT msg)
{
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_XBUTTONDOWN;
}

} // namespace

namespace win32 {

void InputSink::MoveMouse(int x, int y, uint32_t timeMs)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    RECT bounds = DisplayDriver::Current().GetVirtualScreenRect();
    if (wm.clipping)
        IntersectRect(&bounds, &bounds, &wm.clip);
    if (bounds.right > bounds.left && bounds.bottom > bounds.top) {
        x = std::clamp(x, static_cast<int>(bounds.left), static_cast<int>(bounds.right) - 1);
        y = std::clamp(y, static_cast<int>(bounds.top), static_cast<int>(bounds.bottom) - 1);
    }
    wm.cursor = POINT{x, y};
    CheckLeave(wm);
    QueueMouse(wm, WM_MOUSEMOVE, 0, 0, false, timeMs);
}

void InputSink::SetMouseButton(MouseButton button, bool down, uint32_t timeMs)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    BYTE vk = VK_LBUTTON;
    UINT msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    WORD xButton = 0;
    switch (button) {
    case MouseButton::Left:
        break;
    case MouseButton::Right:
        vk = VK_RBUTTON;
        msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        break;
    case MouseButton::Middle:
        vk = VK_MBUTTON;
        msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        break;
    case MouseButton::X1:
    case MouseButton::X2:
        vk = button == MouseButton::X1 ? VK_XBUTTON1 : VK_XBUTTON2;
        xButton = button == MouseButton::X1 ? XBUTTON1 : XBUTTON2;
        msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP;
        break;
    }
    SetDown(wm.asyncKeys, vk, down);
    QueueMouse(wm, msg, xButton, vk, down, timeMs);
}

void InputSink::TurnWheel(int delta, bool horizontal, uint32_t timeMs)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = ForegroundQueue(wm);
    if (!q)
        return;
    InputRecord rec;
    rec.message = horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
    rec.pt = wm.cursor;
    rec.time = timeMs;
    rec.wParam = MAKEWPARAM(MouseKeys(wm.asyncKeys), delta);
    rec.lParam = MAKELPARAM(wm.cursor.x, wm.cursor.y);
    Push(q, rec, QS_MOUSEBUTTON);
}

void InputSink::SetKey(BYTE vk, bool down, WORD scanCode, bool extended, uint32_t timeMs, bool textApart)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    const BYTE generic = Generic(vk);
    const BYTE side = Side(vk);
    const bool wasDown = (wm.asyncKeys[side] & 0x80) != 0;
    ApplyKey(wm.asyncKeys, generic, side, down);
    const bool alt = (wm.asyncKeys[VK_MENU] & 0x80) != 0;
    const bool ctrl = (wm.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Keys with Alt (but not Control), F10 and Alt itself are system keys.
    const bool sys = (alt && !ctrl) || generic == VK_F10 || (generic == VK_MENU && !ctrl);
    MessageQueue* q = ForegroundQueue(wm);
    if (!q)
        return;
    InputRecord rec;
    rec.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    rec.pt = wm.cursor;
    rec.time = timeMs;
    rec.wParam = generic;
    DWORD lp = 1u | (static_cast<DWORD>(scanCode & 0xFF) << 16) | (extended ? 1u << 24 : 0u) |
               ((alt && sys && generic != VK_F10) ? 1u << 29 : 0u) | (wasDown ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    rec.lParam = static_cast<LPARAM>(static_cast<uint64_t>(lp) | (textApart ? detail::kTextApart : 0));
    rec.vk = generic;
    rec.vkSide = side;
    rec.down = down;
    Push(q, rec, QS_KEY);
}

void InputSink::TypeChar(char16_t unit, uint32_t timeMs)
{
    WindowManager& wm = WindowManager::Get();
    auto lock = wm.Lock();
    MessageQueue* q = ForegroundQueue(wm);
    if (!q)
        return;
    for (bool down : {true, false}) {
        InputRecord rec;
        rec.message = down ? WM_KEYDOWN : WM_KEYUP;
        rec.pt = wm.cursor;
        rec.time = timeMs;
        rec.wParam = VK_PACKET;
        DWORD flags = down ? 1u : (1u | (1u << 30) | (1u << 31));
        rec.lParam = static_cast<LPARAM>(static_cast<uint64_t>(flags) | (static_cast<uint64_t>(unit) << 32));
        Push(q, rec, QS_KEY);
    }
}

} // namespace win32

namespace win32::detail {

namespace {

// Nesting of windows is bounded by what the layer lets a program make; the
// limit keeps a corrupt tree from running the stack out.
constexpr int kMaxHitDepth = 64;

bool HitTestBelow(HWND parent, POINT screen, const MessageQueue* queue, HWND* target, LRESULT* hit, int depth)
{
    if (depth > kMaxHitDepth)
        return false;
    WindowManager& wm = WindowManager::Get();
    std::vector<HWND> candidates;
    {
        auto lock = wm.Lock();
        const WindowRecord* p = parent ? wm.Find(parent) : wm.desktop();
        if (!p)
            return false;
        candidates = wm.HitCandidates(p, screen, queue);
    }
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    for (HWND w : candidates) {
        if (HitTestBelow(w, screen, queue, target, hit, depth + 1))
            return true;
        const LRESULT code = Send(w, WM_NCHITTEST, 0, at);
        if (code != HTTRANSPARENT) {
            *target = w;
            *hit = code;
            return true;
        }
    }
    return false;
}

} // namespace

bool HitTestAt(POINT screen, const MessageQueue* queue, HWND* target, LRESULT* hit)
{
    return HitTestBelow(nullptr, screen, queue, target, hit, 0);
}

bool CookInput(std::unique_lock<std::mutex>& lock, MessageQueue* q, uint64_t serial)
{
    WindowManager& wm = WindowManager::Get();
    InputRecord* found = FindRecord(q, serial);
    if (!found)
        return false;
    const InputRecord r = *found;

    if (r.message >= WM_KEYFIRST && r.message <= WM_KEYLAST) {
        // The thread's key state changes as it reads its key messages.
        if (r.vk)
            ApplyKey(q->keyState, r.vk, r.vkSide, r.down);
        UINT msg = r.message;
        LPARAM lp = r.lParam;
        HWND hwnd = q->focus;
        if (!hwnd) {
            // Without a focus window keys go to the active window as system keys.
            hwnd = q->active;
            if (msg == WM_KEYDOWN)
                msg = WM_SYSKEYDOWN;
            if (msg == WM_KEYUP)
                msg = WM_SYSKEYUP;
            lp &= ~static_cast<LPARAM>(1u << 29);
        }
        if (!hwnd) {
            Finish(q, serial, nullptr);
            return false;
        }
        MSG m{hwnd, msg, r.wParam, lp, r.time, r.pt};
        Finish(q, serial, &m);
        return true;
    }

    if (r.message == WM_MOUSEWHEEL || r.message == WM_MOUSEHWHEEL) {
        HWND hwnd = q->focus ? q->focus : q->active;
        if (!hwnd) {
            Finish(q, serial, nullptr);
            return false;
        }
        MSG m{hwnd, r.message, r.wParam, r.lParam, r.time, r.pt};
        Finish(q, serial, &m);
        return true;
    }

    // Mouse input.
    if (r.vk)
        SetDown(q->keyState, r.vk, r.down);
    found->cooking = true;
    HWND target = r.target;
    bool captured = false;
    WindowRecord* c = wm.Find(wm.capture);
    if (c && c->queue == q) {
        target = c->hwnd;
        captured = true;
    } else if (WindowRecord* under = wm.WindowAt(r.pt); under && under->queue == q) {
        target = under->hwnd;
    }
    if (!wm.Find(target)) {
        Finish(q, serial, nullptr);
        return false;
    }
    lock.unlock();

    LRESULT hit = HTCLIENT;
    if (!captured) {
        // A transparent window (a group box, a tab control's page area, a
        // tip) hands the input on to what lies below it.
        HWND found = nullptr;
        if (HitTestAt(r.pt, q, &found, &hit))
            target = found;
        else
            hit = HTTRANSPARENT;
    }
    const bool down = IsButtonDown(r.message);
    bool eat = hit == HTTRANSPARENT || (down && (hit == HTNOWHERE || hit == HTERROR));
    HWND top = nullptr;
    bool needActivate = false;
    {
        lock.lock();
        WindowRecord* w = wm.Find(target);
        if (!w) {
            Finish(q, serial, nullptr);
            return false;
        }
        WindowRecord* root = wm.Root(w);
        // Disabled windows take no mouse input.
        if (!wm.IsEnabled(w) || !wm.IsEnabled(root))
            eat = true;
        top = root->hwnd;
        needActivate = down && !captured && !eat && root->parent == wm.desktop() &&
                       (q->active != top || wm.foreground != top) && !(root->exStyle & WS_EX_NOACTIVATE);
        lock.unlock();
    }
    if (needActivate) {
        LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, r.message));
        if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT)
            ActivateCore(top, WA_CLICKACTIVE);
        if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
            eat = true;
    }
    if (!captured && hit != HTTRANSPARENT && (r.message == WM_MOUSEMOVE || down)) {
        Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, r.message));
    }
    lock.lock();
    WindowRecord* w = wm.Find(target);
    if (eat || !w) {
        Finish(q, serial, nullptr);
        return false;
    }
    const bool client = hit == HTCLIENT;
    UINT msg = r.message;
    WPARAM wp = r.wParam;
    LPARAM lp;
    if (client) {
        POINT o = wm.ClientOrigin(w);
        lp = MAKELPARAM(r.pt.x - o.x, r.pt.y - o.y);
    } else {
        msg = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        wp = static_cast<WPARAM>(hit) | (r.wParam & 0xFFFF0000u);
        lp = MAKELPARAM(r.pt.x, r.pt.y);
    }
    bool notifyParents = false;
    if (down) {
        // A second press of the same button on the same window, close enough in
        // time and place, is a double click; the click after it starts afresh.
        const win32::DisplayDriver& d = win32::DisplayDriver::Current();
        const bool allowed = !client || (w->cls->style & CS_DBLCLKS);
        const UINT key = msg | static_cast<UINT>(r.wParam & 0xFFFF0000u);
        win32::LastClick& last = wm.lastClick;
        const bool again = last.hwnd == target && last.message == key && r.time - last.time <= wm.doubleClickTime &&
                           std::abs(r.pt.x - last.pt.x) <= d.GetSystemMetric(SM_CXDOUBLECLK) / 2 &&
                           std::abs(r.pt.y - last.pt.y) <= d.GetSystemMetric(SM_CYDOUBLECLK) / 2;
        if (allowed && again) {
            msg += 2;
            last.hwnd = nullptr;
        } else {
            last = win32::LastClick{target, key, r.time, r.pt};
        }
        notifyParents = client && msg == r.message && (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    }
    if (notifyParents) {
        lock.unlock();
        NotifyParents(target, r.message, HIWORD(r.wParam), 0, &r.pt);
        lock.lock();
        if (!wm.Find(target)) {
            Finish(q, serial, nullptr);
            return false;
        }
    }
    MSG m{target, msg, wp, lp, r.time, r.pt};
    Finish(q, serial, &m);
    return true;
}

} // namespace win32::detail
