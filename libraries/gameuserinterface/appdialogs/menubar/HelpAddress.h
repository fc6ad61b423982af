#pragma once

#include <string>

// Addresses of the maker's online help. Every value put into a query is
// percent-encoded, so a "&", "%" or "#" typed by the user or written into a
// content's help text stays part of its value.
namespace HelpAddress
{
// The help site; the path "/help.php" and the query key "text" are fixed.
inline constexpr const char* kHelpSite = "https://help.q8mgames.com";

// RFC 3986 unreserved characters stay; every other byte becomes %XX.
std::string PercentEncode(const std::string& value);
// The help page for a text: "<site>/help.php?text=<value>".
std::string HelpPage(const std::string& encodedText);
// Words split at runs of spaces, each encoded, joined by "+"; empty for none.
std::string JoinSearchWords(const std::string& typed);
} // namespace HelpAddress
