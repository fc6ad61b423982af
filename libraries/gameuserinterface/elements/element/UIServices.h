#pragma once

#include <cstdint>
#include <string>

// What the interface needs of the user settings and the system clipboard,
// each behind a seam the program (or a test) may replace. The defaults use the
// content database's settings and the platform layer's clipboard.

// User settings by section and key; an empty text is no value.
class UISettingsStore
{
public:
    virtual ~UISettingsStore() = default;
    virtual std::string GetString(const char* section, const char* key) = 0;
    virtual bool SetString(const char* section, const char* key, const std::string& value) = 0;

    // The store in use (never null); null restores the database's settings.
    static UISettingsStore& Get();
    static void Set(UISettingsStore* store);
};

// The clipboard's text, UTF-8 on this side: it is placed as Unicode text
// (UTF-16) and read back from it, so no character goes through a code page.
class UIClipboard
{
public:
    virtual ~UIClipboard() = default;
    virtual bool SetText(const std::string& utf8) = 0;
    // Empty when the clipboard holds no text.
    virtual std::string GetText() = 0;

    static UIClipboard& Get();
    static void Set(UIClipboard* clipboard);
};

// The interface scale mode. Mode 2 is the large interface (menus start at 200
// units and grow to 400); no user setting chooses it, so it stays 0 unless the
// program sets it.
class UIScaleMode
{
public:
    static int32_t Get();
    static void Set(int32_t mode);
};
