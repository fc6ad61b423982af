// "SysAnimate32": plays the frames of an AVI clip (uncompressed or RLE-8) on
// a timer; files that are not such clips are refused with a log line.

#include <algorithm>
#include <fstream>
#include <memory>

#include "CommonControls.h"
#include "Win32Gdi.h"
#include "Win32Log.h"
#include "internal/AviClip.h"
#include "internal/ControlSupport.h"

namespace win32::controls {

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kMinFrameMs = 10;

class AnimateControl
{
public:
    LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool Open(HWND hwnd, LPCWSTR path);
    bool Play(HWND hwnd, UINT repeat, UINT from, UINT to);
    void Stop(HWND hwnd);
    void Paint(HWND hwnd);

    std::unique_ptr<AviClip> m_clip;
    uint32_t m_frame = 0;
    uint32_t m_from = 0;
    uint32_t m_to = 0;
    UINT m_repeat = 0; // plays left; UINT_MAX for ever
    bool m_playing = false;
};

bool AnimateControl::Open(HWND hwnd, LPCWSTR path)
{
    Stop(hwnd);
    m_clip.reset();
    m_frame = 0;
    InvalidateRect(hwnd, nullptr, TRUE);
    if (!path)
        return false;
    if (IS_INTRESOURCE(path)) {
        win32::Log::Write("SysAnimate32> clips from resources are not available");
        return false;
    }
    const std::u16string wide(path);
    std::string utf8;
    for (char16_t c : wide) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::ifstream in(utf8, std::ios::binary);
    if (!in) {
        win32::Log::Write("SysAnimate32> %s: the file cannot be opened", utf8.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (bytes.size() + static_cast<size_t>(in.gcount()) > AviClip::kMaxBytes) {
            win32::Log::Write("SysAnimate32> %s: the file is too large", utf8.c_str());
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    }
    auto clip = std::make_unique<AviClip>();
    std::string reason;
    if (!clip->Parse(bytes.data(), bytes.size(), &reason)) {
        win32::Log::Write("SysAnimate32> %s: %s", utf8.c_str(), reason.c_str());
        return false;
    }
    m_clip = std::move(clip);
    if (StyleOf(hwnd) & ACS_AUTOPLAY)
        Play(hwnd, UINT_MAX, 0, 0xFFFF);
    return true;
}

bool AnimateControl::Play(HWND hwnd, UINT repeat, UINT from, UINT to)
{
    if (!m_clip)
        return false;
    const uint32_t last = m_clip->FrameCount() - 1;
    m_from = std::min<uint32_t>(from, last);
    m_to = to == 0xFFFF ? last : std::min<uint32_t>(to, last);
    if (m_to < m_from)
        return false;
    m_repeat = repeat == static_cast<UINT>(-1) ? UINT_MAX : std::max<UINT>(1, repeat);
    m_frame = m_from;
    m_playing = true;
    const UINT ms = std::max<UINT>(kMinFrameMs, m_clip->FrameMicros() / 1000);
    SetTimer(hwnd, kFrameTimer, ms, nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
    NotifyParent(hwnd, ACN_START);
    return true;
}

void AnimateControl::Stop(HWND hwnd)
{
    if (!m_playing)
        return;
    m_playing = false;
    KillTimer(hwnd, kFrameTimer);
    NotifyParent(hwnd, ACN_STOP);
}

void AnimateControl::Paint(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT client;
        GetClientRect(hwnd, &client);
        HWND parent = ParentOf(hwnd);
        LRESULT brush = parent ? SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                              reinterpret_cast<LPARAM>(hwnd))
                               : 0;
        FillRect(dc, &client, brush ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_BTNFACE));
        if (m_clip) {
            const int w = m_clip->Width();
            const int h = m_clip->Height();
            int x = 0;
            int y = 0;
            if (StyleOf(hwnd) & ACS_CENTER) {
                x = (client.right - w) / 2;
                y = (client.bottom - h) / 2;
            }
            HBITMAP frame = CreateBitmap(w, h, 1, 32, m_clip->Frame(m_frame).data());
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(source, frame);
            BitBlt(dc, x, y, w, h, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
            DeleteObject(frame);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT AnimateControl::Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        return win32::CommonControls::AreRegistered(ICC_ANIMATE_CLASS) ? 0 : -1;
    case ACM_OPENW:
        return Open(hwnd, reinterpret_cast<LPCWSTR>(lParam)) ? TRUE : FALSE;
    case ACM_PLAY:
        return Play(hwnd, static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)) ? TRUE : FALSE;
    case ACM_STOP:
        Stop(hwnd);
        return TRUE;
    case ACM_ISPLAYING:
        return m_playing ? TRUE : FALSE;
    case WM_TIMER:
        if (wParam == kFrameTimer && m_playing && m_clip) {
            if (m_frame >= m_to) {
                if (m_repeat != UINT_MAX && --m_repeat == 0) {
                    Stop(hwnd);
                    return 0;
                }
                m_frame = m_from;
            } else {
                ++m_frame;
            }
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_DESTROY:
        Stop(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

LRESULT AnimateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DispatchToState<AnimateControl>(hwnd, msg, wParam, lParam);
}

} // namespace win32::controls
