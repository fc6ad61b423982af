#pragma once

#include "streams/CXResult.h"
#include "datanode/DNIterator.h"

#include <cstdint>

class CXString;

// Reads one JSON value (RFC 8259 syntax) from text in memory into a new
// data-node tree: objects become folders keyed by member name (order and
// repeats kept), arrays folders of keyless entries, strings string data,
// numbers their text exactly as written (string data; the kind translations
// turn them into numbers), true and false booleans, null an empty data node.
//
// The cursor and the count of bytes left advance over what was read; trailing
// text is left to the caller. Results: 0; -3 when the input ended where a
// value was expected; -12 for malformed input, nesting deeper than
// kDNJsonMaxDepth included. On failure the node is the shared null value and
// DNJsonParse logs the failure with its byte offset.
inline constexpr uint32_t kDNJsonMaxDepth = 256;

CXResult DNJsonParse(CXResult& result, DNValueHandle& node, const char*& cursor, uint64_t& left);
CXResult DNJsonParseValue(DNValueHandle& node, const char*& cursor, uint64_t& left);
CXResult DNJsonParseNumber(DNValueHandle& node, const char*& cursor, uint64_t& left);
CXResult DNJsonParseString(DNValueHandle& node, const char*& cursor, uint64_t& left);
CXResult DNJsonReadString(CXString& text, const char*& cursor, uint64_t& left);
