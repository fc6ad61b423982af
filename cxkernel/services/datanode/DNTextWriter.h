#pragma once

#include "datanode/DNData.h"

#include <cstdint>

class CXStream;
class CXString;
class DNValue;

// Writer of the data-node text form (see DNTextReader.h): one entry a line,
// lines ending in CR, two spaces of indentation per folder level.
//
// Every value is spelled so that it reads back as the same datum: a string
// is quoted when its bare spelling would read as a number, a float is written
// with the digits that give it back, an entry without a value is its name
// alone, and data whose plain spelling would read back as another kind use
// the typed form of DNTextTypedValue.

// The identifier rule (names and string values): quotes unless every byte is
// a letter, digit, '_', '-', '#' or '$' and the text starts neither with 0
// (when longer than one byte) nor with "-0". Otherwise the value rule: quotes
// for a double quote, backquote, brace or dollar sign, or a byte outside
// 0x20-0x7E. The empty text always needs quotes.
bool DNTextNeedsQuotes(const char* text, uint64_t length, bool identifierRule);
// Bare, or in double quotes with every double quote doubled.
void DNTextWriteToken(CXStream& stream, const CXString& text, bool identifierRule);
void DNTextWriteIndent(CXStream& stream, uint32_t count);
// Upper-case hex pairs, 16 a line, continuation lines indented by the count.
void DNTextWriteHex(CXStream& stream, uint32_t indentation, const DNData& bytes);
// The node's metadata block (when its metadata is a folder) and its entries.
void DNTextWriteFolder(DNValue* node, CXStream& stream, uint32_t indentation);
// The whole node at indentation 0; false when there is no node or the
// stream recorded a failure.
bool DNTextWriteToStream(DNValue* node, CXStream& stream);
