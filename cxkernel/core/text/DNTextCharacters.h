#pragma once

// Character classes shared by the data-node text, typed-value and JSON
// readers (and the configuration reader's hex values).

inline bool DNIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 0 to 15 for a hex digit of either case, else -1.
inline int DNHexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
