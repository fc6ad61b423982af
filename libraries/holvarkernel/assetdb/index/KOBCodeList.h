#pragma once

#include <string>
#include <string_view>

// Code lists: tokens separated by ";" (repeated ";" are skipped), compared
// case-sensitively. A pattern is ";"-separated tokens that must all be in the
// list, "|" separating alternative groups (any group suffices), and a token
// beginning with "-" requiring the absence of the rest.
class KOBCodeList
{
public:
    static bool ContainsToken(std::string_view list, std::string_view token);
    static bool ContainsPattern(std::string_view list, std::string_view pattern);
    // Appends the tokens of codes that the list does not hold yet.
    static void AddTokens(std::string& list, std::string_view codes);
    static void RemoveTokens(std::string& list, std::string_view codes);
};
