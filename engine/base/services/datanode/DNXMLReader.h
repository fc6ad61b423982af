#pragma once

#include "streams/CXResult.h"
#include "datanode/DNIterator.h"

#include <cstdint>

class CXStream;
class CXTextBuilder;

// Reads an XML document (a non-validating subset of XML 1.0, UTF-8) from a
// seekable stream into a new data-node tree. Elements become entries keyed
// by the element name holding a folder: its attributes under
// "xml.attributes", then its child elements and keyless text entries in
// document order; an element holding only text holds that text instead.
// Every construct either consumes its whole text or leaves the stream where
// it was.
class DNXMLReader
{
public:
    // Elements nest at most this deep.
    static constexpr uint32_t kMaxDepth = 256;

    explicit DNXMLReader(CXStream& stream) : m_stream(stream) {}

    // The prolog, the document element into the root, then what may follow it.
    bool ReadDocument(DNValue* root);
    bool TooDeep() const { return m_tooDeep; }

private:
    int64_t Tell() const;
    void Restore(int64_t position);
    // One UTF-8 character; on failure the stream is where it was.
    bool ReadChar(uint32_t& codePoint);
    // One character the predicate accepts; otherwise the stream stays put.
    bool ReadCharIf(bool (*accepted)(uint32_t), uint32_t& codePoint);
    bool Literal(const char* text);
    bool Space();
    bool Eq();
    bool Name(CXTextBuilder& name);
    bool Quoted(CXTextBuilder& text, bool (*allowed)(uint32_t, uint32_t quote));

    bool XMLDecl();
    bool Misc();
    bool Comment();
    bool ProcessingInstruction();
    bool DoctypeDecl();
    bool ExternalId();

    bool Element(DNValue* parent, CXTextBuilder& pendingText, uint32_t depth);
    bool Attribute(DNValue* element);
    // False when the content holds "]]>" outside a CDATA section.
    bool Content(DNValue* element, uint32_t depth);
    bool CharData(CXTextBuilder& text, bool& fatal);
    bool EntityReference(CXTextBuilder& text);
    bool CharacterReference(CXTextBuilder& text);
    bool CDataSection(CXTextBuilder& text);

    static void FlushText(DNValue* folder, CXTextBuilder& text);

    CXStream& m_stream;
    // Always 1, UTF-8.
    int32_t m_mode = 1;
    bool m_tooDeep = false;
};

// Makes a new empty folder the root and reads the document from the stream's
// position into it. 0 when the document element was read; -12 otherwise,
// with the root an empty folder, the stream at the start of the document
// element, and a log line.
CXResult DNXMLRead(CXResult& result, DNValueHandle& root, CXStream& stream);
