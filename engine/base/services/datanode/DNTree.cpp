#include "datanode/DNTree.h"

#include "datanode/DNValue.h"

DNTree::DNTree()
{
    m_records.reserve(128);
}

DNTree::~DNTree() = default;

DNValueHandle DNTree::GetRoot()
{
    return DNValue::NullValue();
}

CXAutoReference<DNTree> DNTree::Get()
{
    // Kept to process exit: its one reference is never given back.
    static DNTree* tree = new DNTree();
    return CXAutoReference<DNTree>::Share(tree);
}
