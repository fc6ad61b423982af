// The installation's English string table against the program's sources: every "$" key a
// source asks for has a text, so a new message without its text fails here instead of
// reaching the user as the bare key; and every text's "$(NAME)" fields are ones the code
// can fill.

#include "strings/InterfaceTextDB.h"
#include "containers/TagContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsIdentifierChar(char c)
{
    return IsLower(c) || IsDigit(c) || (c >= 'A' && c <= 'Z') || c == '_';
}

// A string-table key: "$", a lower-case family word, "_" and the rest of the name (letters,
// digits, '_' and '-', ending in a letter or digit). A family prefix ("$nim_") and a
// placeholder ("$(FILE)") are not keys.
bool IsKeyLiteral(std::string_view text)
{
    if (text.size() < 4 || text[0] != '$' || !IsLower(text[1]))
        return false;
    size_t i = 2;
    while (i < text.size() && (IsLower(text[i]) || IsDigit(text[i])))
        ++i;
    if (i == text.size() || text[i] != '_' || text.back() == '_')
        return false;
    for (; i < text.size(); ++i) {
        if (!IsIdentifierChar(text[i]) && text[i] != '-')
            return false;
    }
    return IsIdentifierChar(text.back());
}

// The contents of the string literals of a C++ source, comments, character literals and
// digit separators left out. Escapes are kept as written: a key never holds one.
std::vector<std::string_view> StringLiterals(std::string_view s)
{
    std::vector<std::string_view> literals;
    const size_t n = s.size();
    size_t i = 0;
    // From just after an opening quote to the closing one (or the line end of a broken one).
    const auto skipQuoted = [&](char quote) {
        const size_t begin = i;
        while (i < n && s[i] != quote && s[i] != '\n')
            i += s[i] == '\\' ? 2 : 1;
        const size_t end = std::min(i, n);
        i = end + 1;
        return s.substr(begin, end - begin);
    };
    while (i < n) {
        const char c = s[i];
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            const size_t end = s.find('\n', i);
            i = end == std::string_view::npos ? n : end;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(s[i + 1]))) {
            // A number, with its digit separators and exponent signs.
            ++i;
            while (i < n && (IsIdentifierChar(s[i]) || s[i] == '.' || s[i] == '\'' ||
                             ((s[i] == '+' || s[i] == '-') &&
                              (s[i - 1] == 'e' || s[i - 1] == 'E' || s[i - 1] == 'p' || s[i - 1] == 'P'))))
                ++i;
        } else if (IsIdentifierChar(c)) {
            const size_t begin = i;
            while (i < n && IsIdentifierChar(s[i]))
                ++i;
            const std::string_view word = s.substr(begin, i - begin);
            const bool prefix = word == "L" || word == "u" || word == "U" || word == "u8";
            const bool raw = word == "R" || word == "LR" || word == "uR" || word == "UR" || word == "u8R";
            if (raw && i < n && s[i] == '"') {
                const size_t open = s.find('(', i + 1);
                if (open == std::string_view::npos)
                    break;
                const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
                const size_t end = s.find(close, open + 1);
                const size_t stop = end == std::string_view::npos ? n : end;
                literals.push_back(s.substr(open + 1, stop - open - 1));
                i = end == std::string_view::npos ? n : end + close.size();
            } else if (prefix && i < n && (s[i] == '"' || s[i] == '\'')) {
                const char quote = s[i++];
                const std::string_view text = skipQuoted(quote);
                if (quote == '"')
                    literals.push_back(text);
            }
        } else if (c == '"') {
            ++i;
            literals.push_back(skipQuoted('"'));
        } else if (c == '\'') {
            ++i;
            skipQuoted('\'');
        } else {
            ++i;
        }
    }
    return literals;
}

bool IsSourceFile(const fs::path& path)
{
    static const char* const kExtensions[] = {".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".inl", ".y"};
    const std::string extension = path.extension().string();
    for (const char* known : kExtensions) {
        if (extension == known)
            return true;
    }
    return false;
}

// Tests, benchmarks, test helpers, installation data, build trees and hidden folders hold
// no key the program shows.
bool IsSkippedFolder(const fs::path& folder, bool topLevel)
{
    const std::string name = folder.filename().string();
    if (name.empty() || name[0] == '.' || name == "tests" || name == "bench" || name == "testsupport")
        return true;
    if (topLevel && (name == "data" || name == "Resources" || name == "build"))
        return true;
    std::error_code error;
    return fs::exists(folder / "CMakeCache.txt", error);
}

// Each key the sources use, with the first file (relative to the tree) that uses it.
std::map<std::string, std::string> KeysUsedBySources(const fs::path& root)
{
    std::map<std::string, std::string> keys;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink(error)) {
            if (entry.is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        if (entry.is_directory(error)) {
            if (IsSkippedFolder(entry.path(), it.depth() == 0))
                it.disable_recursion_pending();
            continue;
        }
        if (!entry.is_regular_file(error) || !IsSourceFile(entry.path()))
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        const std::string text = contents.str();
        for (const std::string_view literal : StringLiterals(text)) {
            if (IsKeyLiteral(literal))
                keys.emplace(std::string(literal), fs::relative(entry.path(), root).string());
        }
    }
    EXPECT_FALSE(error) << "listing " << root << ": " << error.message();
    return keys;
}

// Empty when every "$(" of the text opens a field of capitals, digits and '_' closed by
// ")", the only fields the code fills; otherwise what is wrong.
std::string FieldProblem(std::string_view text)
{
    for (size_t at = text.find("$("); at != std::string_view::npos; at = text.find("$(", at + 2)) {
        size_t i = at + 2;
        while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || IsDigit(text[i]) || text[i] == '_'))
            ++i;
        if (i == at + 2 || i == text.size() || text[i] != ')')
            return "field at offset " + std::to_string(at) + " is not closed or not a name of capitals";
    }
    return std::string();
}

// Points the texts at the installation's own tables for one test.
class InstalledTexts
{
public:
    InstalledTexts()
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(TableFolder().c_str()));
    }
    ~InstalledTexts()
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
    static std::string TableFolder() { return std::string(VOSK_SOURCE_DIR) + "/data"; }
};

TEST(InterfaceTextTable, TheScanFindsKeysOnlyInStringLiterals)
{
    struct Case
    {
        const char* source;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"Report(\"$nim_val_file_dne\", {{\"$(FILE)\", path}});", {"$nim_val_file_dne"}},
        {"// \"$kob_in_line_comment\"\n\"$kob_after_comment\"", {"$kob_after_comment"}},
        {"/* \"$kob_in_block\"\n */ \"$kob_after_block\"", {"$kob_after_block"}},
        {"int n = 1'000'000; \"$kob_after_separators\"", {"$kob_after_separators"}},
        {"char q = '\"'; char b = '\\''; \"$kob_after_chars\"", {"$kob_after_chars"}},
        {"R\"x(\"$kob_quoted_in_raw\")x\" R\"($kob_raw)\"", {"$kob_raw"}},
        {"u8\"$misc_prefixed\" L\"$misc_wide\"", {"$misc_prefixed", "$misc_wide"}},
        {"\"escaped \\\" $kob_not_a_key\" \"$kob_key\"", {"$kob_key"}},
        {"\"$nim_\" \"$(FILE)\" \"$Kob_upper\" \"$kob_x $(FILE)\" \"kob_x\" \"$kob\" \"$1_x\"", {}},
        {"\"$results_log_summary\" \"$main_username_language\"", {"$results_log_summary", "$main_username_language"}},
        {"\"$nim_val_duplicate-rule-property-bind\" \"$nim_val-\" \"$nim_val_x-\"",
         {"$nim_val_duplicate-rule-property-bind"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        for (const std::string_view literal : StringLiterals(c.source)) {
            if (IsKeyLiteral(literal))
                keys.emplace_back(literal);
        }
        EXPECT_EQ(keys, c.keys) << c.source;
    }
}

TEST(InterfaceTextTable, FieldsMustBeClosedNamesOfCapitals)
{
    const std::pair<const char*, bool> cases[] = {
        {"No fields at all, and a lone $ sign.", true},
        {"Cannot open '$(FILE)'.", true},
        {"$(FROM_PATH) to $(TO_PATH); $(NUM_0)", true},
        {"Cannot open '$(FILE'.", false},
        {"ends open $(", false},
        {"empty $() field", false},
        {"lower-case $(file) is never filled", false},
    };
    for (const auto& [text, good] : cases)
        EXPECT_EQ(FieldProblem(text).empty(), good) << text;
}

TEST(InterfaceTextTable, EveryKeyTheSourcesUseHasAnEnglishText)
{
    const std::map<std::string, std::string> keys = KeysUsedBySources(fs::path(VOSK_SOURCE_DIR));
    // The scan reaches this library's own sources.
    ASSERT_TRUE(keys.count("$lnch_lang_en")) << "the source scan found " << keys.size() << " keys";

    InstalledTexts texts;
    std::string missing;
    for (const auto& [key, file] : keys) {
        const Zel::PString text = InterfaceTextDB::GetString(key.c_str(), false);
        if (text.Length() == 0)
            missing += "\n  " + key + " (" + file + ")";
    }
    EXPECT_TRUE(missing.empty()) << "keys without a text in data/strings/core.txt:" << missing;
}

TEST(InterfaceTextTable, EachLineIsOneTextWithWellFormedFields)
{
    std::ifstream file(InstalledTexts::TableFolder() + "/strings/core.txt");
    ASSERT_TRUE(file.is_open());
    uint64_t lines = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            ++lines;
    }

    InstalledTexts texts;
    const TagContainer table = InterfaceTextDB::Get();
    // Fewer texts than lines: a key given twice, or a stray quote that ran into the next line.
    EXPECT_EQ(table.GetTagCount(), lines);
    for (uint64_t i = 0; i < table.GetTagCount(); ++i) {
        const Zel::PString key = table.GetTagName(i);
        const Zel::PString text = table.GetString(key);
        const std::string_view view(text.TextOrEmpty(), text.Length());
        EXPECT_EQ(view.find('\n'), std::string_view::npos) << key.TextOrEmpty();
        const std::string problem = FieldProblem(view);
        EXPECT_TRUE(problem.empty()) << key.TextOrEmpty() << ": " << problem;
    }
}

} // namespace
