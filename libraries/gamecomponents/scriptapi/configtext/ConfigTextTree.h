#pragma once

#include "datanode/DNIterator.h"
#include "streams/CXResult.h"

class CXStream;
class ConfigNode;

// Reads a text in the configuration-file syntax (level-of-detail mesh lists
// such as "LM.txt") into a data-node value tree: each tag becomes a folder
// entry named after it, holding its value as text ("%d" for integers, "%f"
// for floats); a container becomes a folder, with a ".value" entry when it
// also carries a value of its own.
//
// The whole stream is read at once, so a text of 65,537 bytes or more is
// refused (CXResultBadFormat) before anything is read. On every failure the
// target is left an empty folder, never half a tree.
//
// Stateless; any thread (each call has its own parser).
inline constexpr uint64_t kConfigTextTreeMaxBytes = 65536;

CXResult ReadConfigTextTree(DNValueHandle& target, CXStream& stream);

// One parsed node and everything below it.
DNValueHandle ConvertConfigNode(const ConfigNode& node);
