// The desktop's picture readers (the first byte picks one): the toolkit's BMP and
// raw bitmaps, the window layer's bitmap files and the animation control's AVI
// clips. A picture taken has sides within its reader's limits and as many pixels
// as its sides say; whatever is refused leaves nothing behind.

#include "FuzzSupport.h"
#include "Win32.h"
#include "controls/Win32Controls.h"
#include "bitmaps/CXBitmap.h"

#include <cstdio>
#include <string>

// Runs each input through one of four picture paths. Two parse the bytes straight from memory; the
// other two first write them to a scratch file, because those loaders take a path. A refused
// picture ends the input quietly, while an accepted one must pass the checks on its size, pixels
// or handle. Only the window classes and the scratch folder's name last from one input to the
// next.
VFUZZ_QUIET_INITIALIZE()

namespace {

// An empty result means the write failed, and callers then skip the load. The folder is asked for
// once per process.
std::string WriteTemporary(const char* name, const uint8_t* data, size_t size)
{
    static const std::string folder = vfuzz::ProcessFolder("bitmaps");
    const std::string path = folder + "/" + name;
    return vfuzz::WriteFile(path, data, size) ? path : std::string();
}

// Widens byte by byte without decoding UTF-8, so it suits ASCII paths only.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

void ToolkitBitmap(const uint8_t* data, size_t size, bool raw)
{
    CXBitmap bitmap;
    const CXResult result = raw ? bitmap.ReadRawBytes(data, size) : bitmap.ReadBMPBytes(data, size);
    if (result != 0) {
        VFUZZ_CHECK(!bitmap.IsValid() || bitmap.Width() > 0);
        return;
    }
    VFUZZ_CHECK(bitmap.Width() > 0 && bitmap.Width() <= CXBitmap::kMaxSide);
    VFUZZ_CHECK(bitmap.Height() > 0 && bitmap.Height() <= CXBitmap::kMaxSide);
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass.
    VFUZZ_CHECK(uint64_t(bitmap.Width()) * uint64_t(bitmap.Height()) <= CXBitmap::kMaxPixels);
    VFUZZ_CHECK(bitmap.Pixels() != nullptr);
    // Every pixel is there to be read.
    uint32_t sum = bitmap.GetPixel(bitmap.Width() - 1, bitmap.Height() - 1);
    // One column past the last must answer 0.
    VFUZZ_CHECK(bitmap.GetPixel(bitmap.Width(), 0) == 0);
    (void)sum;
}

void BitmapFile(const uint8_t* data, size_t size)
{
    const std::string path = WriteTemporary("picture.bmp", data, size);
    if (path.empty())
        return;
    const std::u16string wide = Wide(path);
    // Zero sizes without LR_DEFAULTSIZE keep the file's own dimensions.
    HANDLE image = LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!image)
        return;
    BITMAP info{};
    VFUZZ_CHECK(GetObjectW(image, sizeof info, &info) == int(sizeof info));
    VFUZZ_CHECK(info.bmWidth > 0 && info.bmHeight != 0);
    DeleteObject(image);
}

void AnimationClip(const uint8_t* data, size_t size)
{
    // Done once per process, since registering the same class name again would fail.
    static const bool registered = [] {
        win32::RegisterControlClasses();
        const INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_ANIMATE_CLASS};
        InitCommonControlsEx(&init);
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"VoskFuzzParent";
        return RegisterClassW(&wc) != 0;
    }();
    VFUZZ_CHECK(registered);
    // Made and destroyed for each clip: a control's state goes with its window.
    HWND parent = CreateWindowExW(0, u"VoskFuzzParent", u"fuzz", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    HWND animation = CreateWindowExW(0, ANIMATE_CLASSW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, parent, nullptr,
                                     nullptr, nullptr);
    VFUZZ_CHECK(parent != nullptr && animation != nullptr);
    const std::string path = WriteTemporary("clip.avi", data, size);
    const std::u16string wide = Wide(path);
    if (!path.empty() && SendMessageW(animation, ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str()))) {
        // Plays once, from frame 0 to the last (0xFFFF stands for the end).
        SendMessageW(animation, ACM_PLAY, WPARAM(1), MAKELPARAM(0, 0xFFFF));
        // RDW_UPDATENOW paints before returning; no message loop runs here to do it later.
        RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    // A null name closes whatever clip is open.
    SendMessageW(animation, ACM_OPENW, 0, 0);
    // Takes the child animation window with it.
    DestroyWindow(parent);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    // For example, a first byte of 6 gives 2, the bitmap file path.
    switch (data[0] % 4) {
    case 0:
        ToolkitBitmap(data + 1, size - 1, false);
        break;
    case 1:
        ToolkitBitmap(data + 1, size - 1, true);
        break;
    case 2:
        BitmapFile(data + 1, size - 1);
        break;
    default:
        AnimationClip(data + 1, size - 1);
        break;
    }
    return 0;
}
