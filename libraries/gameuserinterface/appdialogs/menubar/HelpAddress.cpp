/*
 * Splits typed help text into words at spaces and encodes each separately, so the "+" that joins
 * them remains a separator while a typed "+" becomes %2B.
 */
#include "menubar/HelpAddress.h"

std::string HelpAddress::PercentEncode(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // Unsigned bytes keep c >> 4 within 0 to 15 as an index: 0xE9 becomes %E9.
    for (unsigned char c : value)
    {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string HelpAddress::HelpPage(const std::string& encodedText)
{
    // Inserts its argument unchanged, so the caller must have encoded it.
    return std::string(kHelpSite) + "/help.php?text=" + encodedText;
}

std::string HelpAddress::JoinSearchWords(const std::string& typed)
{
    std::string joined, word;
    auto flush = [&] {
        if (word.empty())
            return;
        if (!joined.empty())
            joined += '+';
        joined += PercentEncode(word);
        word.clear();
    };
    for (char c : typed)
    {
        if (c == ' ')
            flush();
        else
            word += c;
    }
    // The last word may have no space after it.
    flush();
    return joined;
}
