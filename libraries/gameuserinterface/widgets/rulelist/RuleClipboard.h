#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The private clipboard format of session rules. A copy stores the rule set
// document twice: as text, and as a block of the format "holvar-76401-rule-
// data\r\n\r\n":
//
// | offset | size | content                                                |
// |--------|------|--------------------------------------------------------|
// | 0      | 4    | n + 4, the bytes that follow (u32 LE; the clipboard's)  |
// | 4      | 4    | L, the length of the document text (u32 LE)            |
// | 8      | n    | the text compressed with the engine's LZSS at level 9  |
//
// A text that does not compress into L + 1 bytes is carried in the LZSS
// stored form, so every written block decodes back. Reading checks the
// frame before it reads L, caps L at kMaxDocument (rule sets are small) and
// accepts a block only when it expands to exactly L bytes.
namespace RuleClipboardFormat {

constexpr uint32_t kMaxDocument = 4u * 1024u * 1024u;
constexpr uint32_t kLevel = 9;

// The format name.
std::string FormatName();
// The whole block, the length word included; empty when the text is empty
// or larger than kMaxDocument.
std::vector<uint8_t> Encode(const std::string& text);
// The document text of a block, or nothing for a block that is short, whose
// length words disagree, whose L is 0 or above the cap, or that does not
// expand to exactly L bytes.
std::optional<std::string> Decode(const std::vector<uint8_t>& block);

} // namespace RuleClipboardFormat

// The clipboard as the rule list uses it: the text form and blocks of
// private formats. Installed by the program; the default keeps blocks in
// the process (so copies paste within one running program) and hands the
// text to the interface's text clipboard.
class RuleClipboard
{
public:
    virtual ~RuleClipboard() = default;
    virtual bool SetText(const std::string& utf8) = 0;
    // Stores a block (its length word included) without emptying the text.
    virtual bool SetBlock(const std::string& format, const std::vector<uint8_t>& block) = 0;
    // False when the clipboard holds no block of the format.
    virtual bool GetBlock(const std::string& format, std::vector<uint8_t>& block) = 0;

    static RuleClipboard& Get();
    static void Set(RuleClipboard* clipboard);
};
