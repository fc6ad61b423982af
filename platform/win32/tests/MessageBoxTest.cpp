// Message boxes through the headless driver: caption, text and answer on
// standard error, the answer being the button Enter presses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win32.h"
#include "Win32Log.h"
#include "Win32TestSupport.h"

namespace {

// The layer's failure lines, kept apart from the boxes on standard error.
class LayerLog
{
public:
    LayerLog()
    {
        win32::Log::SetSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LayerLog() { win32::Log::SetSink(nullptr); }
    std::vector<std::string> lines;
};

struct Shown
{
    int answer;
    std::string err;
};

Shown ShowW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    testing::internal::CaptureStderr();
    const int answer = MessageBoxW(owner, text, caption, type);
    return Shown{answer, testing::internal::GetCapturedStderr()};
}

Shown ShowA(LPCSTR text, LPCSTR caption, UINT type)
{
    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, text, caption, type);
    return Shown{answer, testing::internal::GetCapturedStderr()};
}

TEST(MessageBox, EnterPressesTheDefaultButtonOfEachKind)
{
    struct Case
    {
        UINT type;
        int answer;
        const char* button;
    };
    const Case cases[] = {
        {MB_OK, IDOK, "OK"},
        {MB_OK | MB_ICONERROR, IDOK, "OK"},
        {MB_OKCANCEL, IDOK, "OK"},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL, "Cancel"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, "Retry"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE, "Ignore"},
        {MB_YESNOCANCEL | MB_SYSTEMMODAL, IDYES, "Yes"},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL, "Cancel"},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, "No"},
        {MB_RETRYCANCEL, IDRETRY, "Retry"},
        {MB_CANCELTRYCONTINUE, IDCANCEL, "Cancel"},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE, "Continue"},
        // A default past the last button falls back to the first.
        {MB_OK | MB_DEFBUTTON4, IDOK, "OK"},
        {MB_YESNO | MB_DEFBUTTON3, IDYES, "Yes"},
        // Help closes no box, so Enter on it cannot be the answer.
        {MB_OKCANCEL | MB_HELP | MB_DEFBUTTON3, IDOK, "OK"},
    };
    for (const Case& c : cases) {
        const Shown shown = ShowW(nullptr, u"Remove the user data?", u"Uninstall", c.type);
        EXPECT_EQ(shown.answer, c.answer) << std::hex << c.type;
        EXPECT_EQ(shown.err, std::string("Uninstall: Remove the user data? [") + c.button + "]\n")
            << std::hex << c.type;
    }
}

TEST(MessageBox, MissingCaptionIsErrorMissingTextIsEmptyAndNarrowTextIsUtf8)
{
    Shown shown = ShowW(nullptr, u"Nothing to load", nullptr, MB_OK);
    EXPECT_EQ(shown.answer, IDOK);
    EXPECT_EQ(shown.err, "Error: Nothing to load [OK]\n");

    shown = ShowW(nullptr, nullptr, u"Vosk", MB_OK);
    EXPECT_EQ(shown.err, "Vosk:  [OK]\n");

    // Two-, three- and four-byte sequences survive the trip to UTF-16 and back.
    shown = ShowA("Z\xC3\xBCrich \xE2\x80\x93 \xF0\x9F\x9A\x82", "Stre\xC3\xA7ke", MB_YESNO);
    EXPECT_EQ(shown.answer, IDYES);
    EXPECT_EQ(shown.err, "Stre\xC3\xA7ke: Z\xC3\xBCrich \xE2\x80\x93 \xF0\x9F\x9A\x82 [Yes]\n");

    // A stray continuation byte, a cut sequence, an overlong form and an
    // encoded surrogate each become U+FFFD per byte.
    shown = ShowA("a\x80"
                  "b\xE2\x80"
                  "c\xC0\xAF"
                  "d\xED\xA0\x80",
                  nullptr, MB_OK);
    const std::string bad = "\xEF\xBF\xBD";
    EXPECT_EQ(shown.err, "Error: a" + bad + "b" + bad + bad + "c" + bad + bad + "d" + bad + bad + bad + " [OK]\n");
}

class MessageBoxOwner : public win32test::Win32Test
{};

TEST_F(MessageBoxOwner, AWindowMayOwnTheBoxAMissingOneOrAnUnknownKindFails)
{
    HWND owner = TopLevel(10, 10, 200, 100);
    ASSERT_NE(owner, nullptr);
    Shown shown = ShowW(owner, u"Saved", u"Vosk", MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(shown.answer, IDOK);
    EXPECT_EQ(shown.err, "Vosk: Saved [OK]\n");

    const HWND gone = owner;
    ASSERT_TRUE(DestroyWindow(owner));
    LayerLog log;
    SetLastError(0);
    shown = ShowW(gone, u"Saved", u"Vosk", MB_OK);
    EXPECT_EQ(shown.answer, 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(shown.err, "");

    SetLastError(0);
    shown = ShowW(nullptr, u"Saved", u"Vosk", 7);
    EXPECT_EQ(shown.answer, 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
    EXPECT_EQ(shown.err, "");

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].rfind("MessageBoxW> owner ", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[1], "MessageBoxW> unknown button kind 7");
}

} // namespace
