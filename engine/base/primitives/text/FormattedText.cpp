/*
 * Formats once into the inline buffer, which also yields the full length, and formats a second
 * time on the heap only when that length does not fit.
 */
#include "text/FormattedText.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Heap attempts after the inline buffer, smallest first.
constexpr uint32_t HeapSizes[] = {32u << 10, 128u << 10, 512u << 10, 2u << 20, 8u << 20, 32u << 20};

} // namespace

FormattedText::FormattedText(const char* format, va_list args) : m_text(m_inline), m_length(0), m_heap(nullptr)
{
    m_inline[0] = '\0';
    if (!format)
        return;

    va_list copy;
    // vsnprintf uses up the list it is given, so each pass gets its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(m_inline, InlineBytes, format, copy);
    va_end(copy);
    if (needed < 0) {
        m_inline[0] = '\0';
        return;
    }
    if (static_cast<uint32_t>(needed) < InlineBytes) {
        m_length = static_cast<uint32_t>(needed);
        return;
    }
    // Drops the truncated output, so the early returns below leave an empty text.
    m_inline[0] = '\0';
    // The output length is known, so go straight to the first buffer that holds it.
    for (const uint32_t size : HeapSizes) {
        // The NUL needs a byte too: 32767 characters fit in 32 KiB, 32768 move on to 128 KiB.
        if (static_cast<uint32_t>(needed) >= size)
            continue;
        char* heap = static_cast<char*>(std::malloc(size));
        if (!heap)
            return;
        va_copy(copy, args);
        const int written = std::vsnprintf(heap, size, format, copy);
        va_end(copy);
        if (written <= 0 || static_cast<uint32_t>(written) >= size) {
            std::free(heap);
            return;
        }
        m_heap = heap;
        m_text = heap;
        m_length = static_cast<uint32_t>(written);
        return;
    }
}

FormattedText::~FormattedText()
{
    std::free(m_heap);
}
