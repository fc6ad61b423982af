/*
 * Packs a rule set document into a framed, LZSS-compressed block, unpacks it again, and supplies
 * the clipboard object those blocks travel through. Decode reverses Encode, and both report
 * failure by an empty result instead of an error. RuleClipboard::Get hands out the installed
 * clipboard, or the in-process one while none is set. The in-process one keeps its blocks in a map
 * by format name, behind a mutex, because copies and pastes share that map.
 */
#include "RuleClipboard.h"

#include "compression/ZelLZSSCompress.h"
#include "element/UIServices.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace ruleclipboard {

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& in, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(in[at + size_t(i)]) << (8 * i);
    return value;
}

class ProcessClipboard : public RuleClipboard
{
public:
    bool SetText(const std::string& utf8) override { return UIClipboard::Get().SetText(utf8); }
    bool SetBlock(const std::string& format, const std::vector<uint8_t>& block) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_blocks[format] = block;
        return true;
    }
    bool GetBlock(const std::string& format, std::vector<uint8_t>& block) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_blocks.find(format);
        if (it == m_blocks.end())
            return false;
        block = it->second;
        return true;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::vector<uint8_t>> m_blocks;
};

ProcessClipboard g_process;
std::atomic<RuleClipboard*> g_clipboard{nullptr};

} // namespace ruleclipboard

namespace RuleClipboardFormat {

std::string FormatName()
{
    char name[64];
    std::snprintf(name, sizeof(name), "holvar-%d-rule-data\r\n\r\n", 76401);
    return name;
}

std::vector<uint8_t> Encode(const std::string& text)
{
    if (text.empty() || text.size() > kMaxDocument)
        return {};
    const uint32_t length = uint32_t(text.size());
    // The compressor may write L + 1 bytes behind the 8 header bytes, hence L + 9. A 5-byte text
    // gets 6 bytes of room in a block of 14.
    std::vector<uint8_t> block(size_t(length) + 9);
    const uint32_t n = LZSSCompressMemory(block.data() + 8, length + 1,
                                               reinterpret_cast<const uint8_t*>(text.data()), length, kLevel);
    if (n == 0)
        return {};
    block.resize(size_t(n) + 8);
    ruleclipboard::PutU32(block, 0, n + 4);
    ruleclipboard::PutU32(block, 4, length);
    return block;
}

std::optional<std::string> Decode(const std::vector<uint8_t>& block)
{
    // The size test must come first, because GetU32 reads without a bounds check.
    if (block.size() < 8 || ruleclipboard::GetU32(block, 0) != block.size() - 4)
        return std::nullopt;
    const uint32_t length = ruleclipboard::GetU32(block, 4);
    if (length < 1 || length > kMaxDocument || block.size() == 8)
        return std::nullopt;
    std::string text(length, '\0');
    const uint32_t produced = LZSSDecompressMemory(reinterpret_cast<uint8_t*>(text.data()), length,
                                                        block.data() + 8, uint32_t(block.size() - 8));
    if (produced != length)
        return std::nullopt;
    return text;
}

} // namespace RuleClipboardFormat

RuleClipboard& RuleClipboard::Get()
{
    // Loaded once, so the null test and the use see the same pointer even if Set runs in between.
    RuleClipboard* clipboard = ruleclipboard::g_clipboard.load();
    return clipboard ? *clipboard : ruleclipboard::g_process;
}

void RuleClipboard::Set(RuleClipboard* clipboard) { ruleclipboard::g_clipboard.store(clipboard); }
