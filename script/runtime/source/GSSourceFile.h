#pragma once

#include "streams/CXResult.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class HolvarAssetAccessor;

// One script source file in memory, read through an asset accessor: plain text
// (".gs") or the protected form (".gse"), which is turned back into text when
// the text is first needed.
//
// The protected form is obfuscation, not protection: its scramble key is built
// into the program, so anyone with the program can read the text back. It only
// keeps the source from lying around as readable text.
//
// Protected file layout (little-endian):
//
// | offset | size | meaning                                         |
// |--------|------|-------------------------------------------------|
// | 0      | 4    | header word (kept, never interpreted)           |
// | 4      | 4    | ignored (written 0)                             |
// | 8      | 4    | stored length N, 1 <= N <= 32 MiB               |
// | 12     | 4    | ignored (written 0)                             |
// | 16     | N    | the protected block                             |
//
// Protected block before scrambling: u32 text length L, then the text
// compressed with LZSS. The whole block is XORed with a 32-byte key.
class GSSourceFile
{
public:
    static constexpr uint32_t kHeaderBytes = 16;
    static constexpr uint32_t kOffsetHeaderWord = 0;
    static constexpr uint32_t kOffsetStoredLength = 8;
    static constexpr uint32_t kMaxStoredLength = 0x2000000; // protected block
    static constexpr uint32_t kMaxPlainLength = 0x4000000;  // plain file and unprotected text

    GSSourceFile();
    ~GSSourceFile();
    GSSourceFile(const GSSourceFile&) = delete;
    GSSourceFile& operator=(const GSSourceFile&) = delete;

    void Clear();
    void Reset();

    // By extension: "gs" plain, "gse" protected (any letter case); false when
    // the file does not exist, is too large or malformed.
    bool Load(HolvarAssetAccessor* accessor, const CXString& path);
    bool LoadPlain();
    bool LoadProtected();
    // A plain text given directly (for sources that are not files).
    void SetText(const char* text, uint32_t length);

    // Null when the protected form cannot be turned back into text. Not
    // NUL-terminated: the length is GetLength.
    const char* GetText();
    uint32_t GetLength();

    CXResult Protect();
    // 0, or -12 for a malformed block, -6 when the text cannot be held.
    CXResult Unprotect();
    // By the extension of path: "gse" protected, "gs" plain, else -5. The new
    // file replaces the old one whole; on failure the old file is left as it was.
    CXResult Save(const CXString& path);
    CXResult SavePlain();
    CXResult SaveProtected();

    // CR LF, LF CR, CR and LF each become one LF.
    void NormaliseLineEnds();

    bool IsProtected() const { return m_isProtected; }
    uint32_t HeaderWord() const { return m_headerWord; }
    uint32_t StoredLength() const { return m_storedLength; }
    const CXString& SourcePath() const { return m_sourcePath; }
    const CXString& OutputPath() const { return m_outputPath; }

private:
    void SetAccessor(HolvarAssetAccessor* accessor);
    CXResult WriteOut(const uint8_t* header, uint32_t headerLength);

    HolvarAssetAccessor* m_accessor = nullptr;
    CXString m_sourcePath;
    CXString m_outputPath;
    std::vector<uint8_t> m_buffer;
    uint32_t m_headerWord = 1;
    uint32_t m_storedLength = 0;
    uint32_t m_textLength = 0;
    bool m_isProtected = false;
};
