// In-game HTML pages (downloaded pages among them) parsed into token trees:
// any bytes give a tree; every token's text and attributes lie inside the
// page's own text; children point back at their parent; nesting stays within
// the bound; the leaves' text and every attribute reader answer.

#include "FuzzSupport.h"
#include "document/HTMLDocument.h"

#include <string>

VFUZZ_QUIET_INITIALIZE()

namespace {

bool Inside(const char* at, uint32_t length, const char* begin, uint32_t size)
{
    if (!at)
        return length == 0;
    return at >= begin && uint64_t(at - begin) + length <= size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const HTMLDocument page(std::string(reinterpret_cast<const char*>(data), size), Zel::PString("fuzz.html"));
    const char* source = page.Source();
    const uint32_t length = page.SourceLength();
    VFUZZ_CHECK(length == size);
    for (const auto& token : page.Tokens()) {
        VFUZZ_CHECK(token->kind >= HTMLToken::kText && token->kind <= HTMLToken::kInvalid);
        VFUZZ_CHECK(Inside(token->text, token->length, source, length));
        for (const HTMLAttribute& a : token->attributes) {
            VFUZZ_CHECK(Inside(a.name, a.nameLength, source, length));
            VFUZZ_CHECK(Inside(a.value, a.valueLength, source, length));
        }
        if (token->firstChild)
            VFUZZ_CHECK(token->kind == HTMLToken::kOpenTag);
        uint32_t depth = 0;
        for (const HTMLToken* up = token->parent; up; up = up->parent) {
            VFUZZ_CHECK(++depth <= HTMLDocument::kMaxDepth + 1);
        }
        for (const HTMLToken* child = token->firstChild; child; child = child->next)
            VFUZZ_CHECK(child->parent == token.get());
        // Readers of outside values: each answers without reading past the text.
        char text[512];
        token->GetAttributeText("src", text);
        token->GetAttributeInt("width", 0);
        token->GetAttributeFloat("size", 1.0f);
        float rgba[4];
        token->GetAttributeColour("color", rgba);
        float out = 0.0f;
        token->GetAttributeLength("height", 100.0f, out);
        token->IsAttributeAbsolute("href");
    }
    (void)page.GetText();
    return 0;
}
