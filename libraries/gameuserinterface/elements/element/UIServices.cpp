/*
 * Supplies the interface's settings and clipboard through replaceable objects. Each Get reads an
 * atomic pointer and returns what the program installed with Set, or a built-in default when the
 * pointer is null. The default settings store forwards to the KOB setting calls, and the default
 * clipboard converts between UTF-8 and the Win32 clipboard's UTF-16. The scale mode is one more
 * atomic, a plain number with no object behind it.
 */
#include "element/UIServices.h"

#include "index/AssetIndex.h"
#include "text/CXCodePage.h"

#include "Win32Clipboard.h"

#include <atomic>
#include <cstring>

namespace UIServicesDetail {

class DatabaseSettings : public UISettingsStore
{
public:
    std::string GetString(const char* section, const char* key) override
    {
        return KOBGetSettingString(section, key).TextOrEmpty();
    }
    bool SetString(const char* section, const char* key, const std::string& value) override
    {
        return KOBSetSettingString(section, key, Zel::PString(value.c_str()));
    }
};

class PlatformClipboard : public UIClipboard
{
public:
    bool SetText(const std::string& utf8) override
    {
        std::u16string wide;
        // Converting before the clipboard is opened means text that cannot be converted leaves the
        // old contents in place.
        if (!CXCodePage::ToUTF16(utf8.data(), utf8.size(), CXCodePage::kUTF8, wide))
            return false;
        if (!OpenClipboard(nullptr))
            return false;
        EmptyClipboard();
        // The size counts the terminating zero that CF_UNICODETEXT needs: "abc" takes (3 + 1) * 2
        // = 8 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(char16_t));
        bool placed = false;
        if (block) {
            if (void* memory = GlobalLock(block)) {
                std::memcpy(memory, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
                GlobalUnlock(block);
                placed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            }
            // After a successful SetClipboardData the system owns the block, so it is freed here
            // only when it was not handed over.
            if (!placed)
                GlobalFree(block);
        }
        CloseClipboard();
        return placed;
    }

    std::string GetText() override
    {
        std::string out;
        if (!OpenClipboard(nullptr))
            return out;
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
            const size_t bytes = GlobalSize(block);
            if (const auto* units = static_cast<const char16_t*>(GlobalLock(block))) {
                size_t n = 0;
                // Stops at the first zero or at the end of the block, whichever comes first, so an
                // unterminated block is not overrun.
                while (n < bytes / sizeof(char16_t) && units[n])
                    ++n;
                CXCodePage::FromUTF16(units, n, CXCodePage::kUTF8, out);
                GlobalUnlock(block);
            }
        }
        CloseClipboard();
        return out;
    }
};

std::atomic<UISettingsStore*> g_settings{nullptr};
std::atomic<UIClipboard*> g_clipboard{nullptr};

} // namespace UIServicesDetail

UISettingsStore& UISettingsStore::Get()
{
    static UIServicesDetail::DatabaseSettings database;
    UISettingsStore* store = UIServicesDetail::g_settings.load();
    return store ? *store : database;
}

// Only the pointer is kept: the caller still owns the store and must keep it alive while Get can
// return it.
void UISettingsStore::Set(UISettingsStore* store) { UIServicesDetail::g_settings.store(store); }

UIClipboard& UIClipboard::Get()
{
    static UIServicesDetail::PlatformClipboard platform;
    UIClipboard* clipboard = UIServicesDetail::g_clipboard.load();
    return clipboard ? *clipboard : platform;
}

void UIClipboard::Set(UIClipboard* clipboard) { UIServicesDetail::g_clipboard.store(clipboard); }

namespace UIServicesDetail {
std::atomic<int32_t> g_scaleMode{0};
} // namespace UIServicesDetail

int32_t UIScaleMode::Get()
{
    return UIServicesDetail::g_scaleMode.load();
}

void UIScaleMode::Set(int32_t mode)
{
    UIServicesDetail::g_scaleMode.store(mode);
}
