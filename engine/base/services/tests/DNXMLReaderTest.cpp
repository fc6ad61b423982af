/*
 * Feeds XML text from memory to DNXMLRead and checks the status, the tree, the log lines and the
 * stream position. ReadXML runs one document with the log redirected and packs the outcome into a
 * Read; Show flattens the tree into a short string, so that cases can be listed as pairs of text.
 * The captured lines live in one static vector that each read clears first, so reads must not
 * overlap.
 */
#include "datanode/DNXMLReader.h"

#include "streams/CXStreamStaticBuffer.h"
#include "text/CXString.h"
#include "system/VoskLog.h"
#include "datanode/DNValue.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// CaptureLine gets no context argument, so the lines need a place it can reach by itself.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void CaptureLine(int32_t, const char* text)
{
    LogLines().push_back(text);
}

struct Read
{
    CXResult result;
    DNValueHandle root;
    int64_t position;
    std::vector<std::string> log;
};

Read ReadXML(const std::string& xml)
{
    LogLines().clear();
    // The earlier sink is kept and put back after the read, so later tests log as they did before.
    const VoskLog::Sink previous = VoskLog::SetSink(&CaptureLine);
    CXStreamStaticBuffer stream;
    stream.AttachString(CXString(xml.data(), xml.size()));
    Read r;
    // A value the reader is not expected to return, so the comparison below fails if the out
    // argument is left unwritten.
    CXResult out = 99;
    r.result = DNXMLRead(out, r.root, stream);
    EXPECT_EQ(out, r.result);
    // On success and failure alike the position is recorded. A 21-byte declaration and a newline
    // put the document element at byte 22, where a failed read must leave the stream.
    r.position = stream.GetPosition();
    VoskLog::SetSink(previous);
    r.log = LogLines();
    return r;
}

// {key:value,...} for folders (keyless entries have no "key:"), "text" for strings.
std::string Show(DNValue* v)
{
    if (v->GetKind() == DNKindFolder) {
        std::string items;
        for (DNIteratorHandle it = v->Begin(); !it->IsEnd(); it->Next()) {
            if (!items.empty())
                items += ",";
            DNValueHandle key = it->GetKey();
            // Asks for the key's kind rather than its text, so an empty string key would still
            // print its colon.
            if (key->GetKind() != DNKindEmpty)
                items += std::string(key->GetString().View()) + ":";
            items += Show(it->GetValue().Get());
        }
        return "{" + items + "}";
    }
    if (v->GetKind() == DNKindString)
        return std::string("'").append(v->GetString().View()).append("'");
    // Marks a value that is neither folder nor string. In the case table below the same mark means
    // that the document must be refused.
    return "?";
}

TEST(DNXMLReaderTest, DocumentsGiveTheirTrees)
{
    struct Case
    {
        const char* xml;
        const char* tree;
    };
    // An element with text alone becomes a string, and an empty one an empty folder. Attributes
    // form a first child named xml.attributes, where a repeated name keeps its place but takes the
    // last value. In mixed content text runs are keyless entries; comments and processing
    // instructions do not split them, hence 'onetwo'. The unknown entity nbsp vanishes, and
    // whatever follows the root is ignored.
    const Case cases[] = {
        {"<a>hello</a>", "{a:'hello'}"},
        {"<a/>", "{a:{}}"},
        {"<a></a>", "{a:{}}"},
        {"<a x=\"1\">hi</a>", "{a:{xml.attributes:{x:'1'},'hi'}}"},
        {"<a x='1' y = \"two\" x='3'/>", "{a:{xml.attributes:{x:'3',y:'two'}}}"},
        {"<a><b/>  <c/></a>", "{a:{b:{},'  ',c:{}}}"},
        {"<a>1 &lt; 2 &amp; &gt;&apos;&quot;</a>", "{a:'1 < 2 & >'\"'}"},
        {"<a>&#65;&#x42;&#x4a;&#233;</a>", "{a:'ABJ\xC3\xA9'}"},
        {"<a>x&nbsp;y</a>", "{a:'xy'}"},
        {"<a>x]y</a>", "{a:'x]y'}"},
        {"<a><![CDATA[a]]b <not/> &amp;]]></a>", "{a:'a]]b <not/> &amp;'}"},
        {"<a>one<!-- c --><?pi data?>two<b>in</b>three</a>", "{a:{'onetwo',b:'in','three'}}"},
        {"<?xml version=\"1.0\" encoding='UTF-8'?>\n<!-- lead -->\n<r/>\n<!-- tail -->", "{r:{}}"},
        {"<?xml version='1.1'?><!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "{r:{}}"},
        {"<!DOCTYPE r PUBLIC \"-//Q8M//Defs 1.0//EN\" 'r.dtd'><r/>", "{r:{}}"},
        {"<r/>trailing text <is> ignored", "{r:{}}"},
        {"<r a='&lt'/>", "?"},
        {"<\xC3\xA9l\xC3\xA9ment>\xE2\x82\xAC</\xC3\xA9l\xC3\xA9ment>", "{\xC3\xA9l\xC3\xA9ment:'\xE2\x82\xAC'}"},
        {"<a><b>1</b><b>2</b></a>", "{a:{b:'1',b:'2'}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const Read r = ReadXML(c.xml);
        if (std::string(c.tree) == "?") {
            EXPECT_EQ(r.result, CXResultBadFormat);
            continue;
        }
        ASSERT_EQ(r.result, CXResultOK);
        EXPECT_EQ(Show(r.root.Get()), c.tree);
        EXPECT_TRUE(r.log.empty());
    }
}

TEST(DNXMLReaderTest, MalformedDocumentsFailWithALogLine)
{
    // Several of these are legal XML that this reader refuses: leading zeros in character
    // references, a standalone declaration, an internal DTD subset and a byte order mark. 1114112
    // is 0x110000, one past the last Unicode code point, and 0xD800 is a surrogate. Names starting
    // with xml are refused in any mix of case.
    const char* const cases[] = {
        "",
        "plain text",
        "<a>x]]>y</a>",
        "<a>&#065;</a>",
        "<a>&#x041;</a>",
        "<a>&#;</a>",
        "<a>&#xD800;</a>",
        "<a>&#1114112;</a>",
        "<?xml version=\"1.0\" standalone=\"yes\"?><a/>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>",
        "<xmlItem/>",
        "<XMLitem/>",
        "<a><xMlb/></a>",
        "\xEF\xBB\xBF<a/>",
        " <?xml version=\"1.0\"?><a/>",
        "<a></b>",
        "<a>",
        "<a x=1/>",
        "<a x='<'/>",
        "<a><![CDATA[open</a>",
        "<a><!-- a -- b --></a>",
        "<a>\xC3</a>",
        "<a>\xFF</a>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        const Read r = ReadXML(xml);
        EXPECT_EQ(r.result, CXResultBadFormat);
        // A failed read still yields a usable empty folder, so callers see neither a null root nor
        // a half-built tree.
        EXPECT_EQ(r.root->GetKind(), DNKindFolder);
        EXPECT_EQ(r.root->Count(), 0u);
        ASSERT_EQ(r.log.size(), 1u);
        EXPECT_EQ(r.log[0].rfind("DNXMLRead> malformed XML document at byte ", 0), 0u);
    }
    // The stream is left at the start of the document element.
    EXPECT_EQ(ReadXML("<?xml version='1.0'?>\n<a>x]]>y</a>").position, 22);
}

TEST(DNXMLReaderTest, NestingIsBounded)
{
    // Opens all elements before closing them: depth 2 gives <e><e></e></e>.
    auto nested = [](uint32_t depth) {
        std::string xml;
        for (uint32_t i = 0; i < depth; ++i)
            xml += "<e>";
        for (uint32_t i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // The limit itself is still accepted; one level more is refused with a message of its own.
    EXPECT_EQ(ReadXML(nested(DNXMLReader::kMaxDepth)).result, CXResultOK);
    const Read deep = ReadXML(nested(DNXMLReader::kMaxDepth + 1));
    EXPECT_EQ(deep.result, CXResultBadFormat);
    ASSERT_EQ(deep.log.size(), 1u);
    EXPECT_NE(deep.log[0].find("nest too deep"), std::string::npos);
    // The tags are left unclosed, so the document is bad in any case. What counts is that the
    // reader returns a status at this depth instead of exhausting the stack.
    std::string flood;
    for (int i = 0; i < 200000; ++i)
        flood += "<e>";
    EXPECT_EQ(ReadXML(flood).result, CXResultBadFormat);
}

} // namespace
