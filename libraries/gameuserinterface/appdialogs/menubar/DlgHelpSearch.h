#pragma once

#include <functional>
#include <string>

// The help search window of help mode: the user types words (or help mode
// offers a clicked element's help text) and searches the online help, which
// opens in the system's browser; every search ends help mode.
class DlgHelpSearch
{
public:
    struct Services
    {
        std::function<void(const std::string& address)> shellOpen;
        std::function<void()> endHelpMode;
    };

    explicit DlgHelpSearch(Services services) : m_services(std::move(services)) {}

    // Offered help text: taken only while the user has not typed.
    void SetSearchText(const std::string& text);
    // Element events: "SRCH" 1/2 searches, "EDIT" 109 searches, "EDIT" 108 is typing.
    void OnChildEvent(const std::string& id, int32_t code);
    void Type(const std::string& text);
    const std::string& GetText() const { return m_text; }
    bool IsUserTyped() const { return m_userTyped; }

private:
    void Search();

    Services m_services;
    std::string m_text;
    bool m_userTyped = false;
};
