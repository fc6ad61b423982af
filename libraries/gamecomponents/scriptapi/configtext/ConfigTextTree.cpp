/*
 * Loads configuration text as a tree of data nodes in two stages: the stream's remaining bytes are
 * read into memory and parsed, then the parsed nodes are converted recursively from the root down.
 * A node with children turns into a folder, and a childless one into its bare value. Numbers end
 * up as text, so a reader of the tree has to parse them again.
 */
#include "configtext/ConfigTextTree.h"

#include "config/ConfigNode.h"
#include "config/ConfigParser.h"
#include "datanode/DNData.h"
#include "datanode/DNMemoryDataValue.h"
#include "datanode/DNMemoryValue.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStream.h"

#include <cstdio>
#include <vector>

namespace {

DNValueHandle TextValue(const char* text)
{
    return DNValueHandle::Adopt(new DNMemoryDataValue(DNData::FromText(text)));
}

// The node's own value as a data node (the shared empty value for kinds
// that carry none as text).
DNValueHandle OwnValue(const ConfigNode& node)
{
    char text[64];
    switch (node.GetKind()) {
    case ConfigNode::KindInt:
        std::snprintf(text, sizeof text, "%d", node.GetInt());
        return TextValue(text);
    case ConfigNode::KindFloat:
        // Six decimals are kept, so 0.0000001 becomes "0.000000". The largest float needs 47
        // characters with its sign, which fits the buffer.
        std::snprintf(text, sizeof text, "%f", double(node.GetFloat()));
        return TextValue(text);
    case ConfigNode::KindString:
        return TextValue(node.GetString().TextOrEmpty());
    case ConfigNode::KindNone:
    case ConfigNode::KindBytes:
    case ConfigNode::KindIntArray:
    case ConfigNode::KindFloatArray:
    case ConfigNode::KindStringArray:
        return DNValue::NullValue();
    default:
        return TextValue("");
    }
}

} // namespace

DNValueHandle ConvertConfigNode(const ConfigNode& node)
{
    const uint32_t count = node.GetChildCount();
    // A container without children therefore gives the shared empty value, not an empty folder.
    if (count == 0)
        return OwnValue(node);
    auto* folder = new DNMemoryValue();
    DNValueHandle handle = DNValueHandle::Adopt(folder);
    for (uint32_t i = 0; i < count; ++i) {
        const ConfigNode* child = node.GetChild(i);
        if (!child)
            continue;
        // Entries keep the order of the text, and a repeated name is appended again without a
        // check here. An integer node 3 with one child "a" of 7 gives a = "7", then .value = "3".
        folder->AppendEntry(TextValue(child->GetName().TextOrEmpty()), ConvertConfigNode(*child));
    }
    if (node.GetKind() != ConfigNode::KindNone)
        folder->AppendEntry(TextValue(".value"), OwnValue(node));
    return handle;
}

CXResult ReadConfigTextTree(DNValueHandle& target, CXStream& stream)
{
    // Replaced before the first check, so each early return below leaves an empty folder.
    target = DNValueHandle::Adopt(new DNMemoryValue());
    const uint64_t size = stream.GetBytesLeft();
    if (size > kConfigTextTreeMaxBytes) {
        Zel::LogWarning("ReadConfigTextTree> text of %llu bytes is above the limit of %llu", (unsigned long long)size,
                        (unsigned long long)kConfigTextTreeMaxBytes);
        return CXResultBadFormat;
    }
    // The extra zero byte ends the text and keeps the buffer non-empty when the stream has nothing
    // left.
    std::vector<char> buffer(size_t(size) + 1, '\0');
    if (stream.ReadBytes(buffer.data(), size) != size) {
        stream.SetError(CXResultOtherFailure);
        return stream.GetError();
    }
    ConfigParser parser;
    if (parser.ParseText("ZelConfigDataParser", buffer.data(), uint32_t(size)) != ConfigParser::ResultOK ||
        !parser.GetRoot())
        return CXResultBadFormat;
    // An empty text stays an empty folder rather than the shared empty value.
    if (parser.GetRoot()->GetChildCount() > 0 || parser.GetRoot()->GetKind() != ConfigNode::KindNone)
        target = ConvertConfigNode(*parser.GetRoot());
    return CXResultOK;
}
