#pragma once

#include <cstdint>
#include <vector>

// The adaptive Huffman model of the LZSS codec's Huffman levels. The encoder
// and the decoder update their copies by exactly the same steps, so their
// codes stay identical.
// Positions 0..T-1 hold nodes with weights that
// do not decrease with position; the root is at T-1. A child link is either a
// leaf (its symbol) or the position of the first of two adjacent children.
class LZSSHuffmanModel
{
public:
    // A root this heavy halves the weights before the next update.
    static constexpr uint32_t kRebuildAt = 32768;

    void Init(uint32_t symbols)
    {
        m_leaves = symbols + (symbols & 1);
        m_nodes = 2 * m_leaves - 1;
        m_weight.assign(m_nodes, 0);
        m_parent.assign(m_nodes, kNone);
        m_child.assign(m_nodes, 0);
        m_leafPos.assign(m_leaves, 0);
        for (uint32_t i = 0; i < m_leaves; ++i) {
            m_weight[i] = 1;
            m_child[i] = LeafLink(i);
            m_leafPos[i] = i;
        }
        for (uint32_t k = 0; k + 1 < m_leaves; ++k) {
            const uint32_t at = m_leaves + k;
            m_weight[at] = m_weight[2 * k] + m_weight[2 * k + 1];
            m_child[at] = int32_t(2 * k);
            m_parent[2 * k] = at;
            m_parent[2 * k + 1] = at;
        }
        m_parent[Root()] = kNone;
    }

    uint32_t Root() const { return m_nodes - 1; }
    uint32_t Leaves() const { return m_leaves; }

    // The code of a symbol, from the root down: (bits, count) with the first
    // branch in bit 0.
    template <typename PutBit>
    bool Encode(uint32_t symbol, PutBit&& put) const
    {
        uint32_t path[1100];
        uint32_t depth = 0;
        for (uint32_t at = m_leafPos[symbol]; at != Root(); at = m_parent[at])
            path[depth++] = at - uint32_t(m_child[m_parent[at]]);
        while (depth > 0)
            if (!put(path[--depth]))
                return false;
        return true;
    }

    // Walks from the root; -1 when the bits run out.
    template <typename GetBit>
    int32_t Decode(GetBit&& get) const
    {
        uint32_t at = Root();
        while (!IsLeaf(at)) {
            const int bit = get();
            if (bit < 0)
                return -1;
            at = uint32_t(m_child[at]) + uint32_t(bit);
        }
        return int32_t(LeafSymbol(at));
    }

    void Update(uint32_t symbol)
    {
        if (m_weight[Root()] >= kRebuildAt)
            Rebuild();
        uint32_t i = m_leafPos[symbol];
        while (i != Root()) {
            const uint32_t a = ++m_weight[i];
            if (m_weight[i + 1] < a) {
                uint32_t j = i + 2;
                while (j < m_nodes && m_weight[j] < a)
                    ++j;
                --j;
                Exchange(i, j);
                i = j;
            }
            i = m_parent[i];
        }
        ++m_weight[Root()];
    }

    // Every leaf reachable once from the root, parents and leaf positions
    // agreeing with the child links. For tests of the rebuild.
    bool IsConsistent() const
    {
        std::vector<uint8_t> seen(m_nodes, 0);
        std::vector<uint32_t> stack{Root()};
        uint32_t leaves = 0;
        while (!stack.empty()) {
            const uint32_t at = stack.back();
            stack.pop_back();
            if (at >= m_nodes || seen[at]++)
                return false;
            if (IsLeaf(at)) {
                if (m_leafPos[LeafSymbol(at)] != at)
                    return false;
                ++leaves;
                continue;
            }
            const uint32_t first = uint32_t(m_child[at]);
            if (first + 1 >= m_nodes || m_parent[first] != at || m_parent[first + 1] != at)
                return false;
            if (m_weight[at] != m_weight[first] + m_weight[first + 1])
                return false;
            stack.push_back(first);
            stack.push_back(first + 1);
        }
        return leaves == m_leaves;
    }
    uint32_t RootWeight() const { return m_weight[Root()]; }
    uint32_t Weight(uint32_t at) const { return m_weight[at]; }
    uint32_t Nodes() const { return m_nodes; }
    // Halves the leaf weights and builds the inner nodes again in place, in
    // order of weight (Update does this by itself when the root is heavy).
    void Halve() { Rebuild(); }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static int32_t LeafLink(uint32_t symbol) { return -int32_t(symbol) - 1; }
    bool IsLeaf(uint32_t at) const { return m_child[at] < 0; }
    uint32_t LeafSymbol(uint32_t at) const { return uint32_t(-m_child[at] - 1); }

    // Points the children (or the leaf) held at a position back at it.
    void Adopt(uint32_t at)
    {
        if (IsLeaf(at)) {
            m_leafPos[LeafSymbol(at)] = at;
        } else {
            m_parent[uint32_t(m_child[at])] = at;
            m_parent[uint32_t(m_child[at]) + 1] = at;
        }
    }

    void Exchange(uint32_t i, uint32_t j)
    {
        std::swap(m_weight[i], m_weight[j]);
        std::swap(m_child[i], m_child[j]);
        Adopt(i);
        Adopt(j);
    }

    // Halves the leaf weights and builds the inner nodes again in place, in
    // order of weight.
    void Rebuild()
    {
        std::vector<uint8_t> attached(m_nodes, 0);
        for (uint32_t at = 0; at < m_nodes; ++at)
            if (IsLeaf(at))
                m_weight[at] = (m_weight[at] + 1) / 2;
        uint32_t pairCursor = 0;
        uint32_t slotCursor = 0;
        for (;;) {
            while (pairCursor < m_nodes && attached[pairCursor])
                ++pairCursor;
            if (pairCursor >= Root())
                break;
            const uint32_t p = pairCursor;
            pairCursor = p + 2;
            attached[p] = 1;
            attached[p + 1] = 1;

            uint32_t slot = slotCursor;
            while (slot < m_nodes && (IsLeaf(slot) || attached[slot]))
                ++slot;
            if (slot >= m_nodes)
                break; // cannot happen for a tree of this shape
            slotCursor = slot + 1;
            const uint32_t sum = m_weight[p] + m_weight[p + 1];

            uint32_t chosen = slot;
            if (slot > 0 && m_weight[slot - 1] > sum) {
                uint32_t k = slot - 1;
                while (k > 0 && m_weight[k - 1] > sum)
                    --k;
                for (uint32_t at = slot; at > k; --at) {
                    m_weight[at] = m_weight[at - 1];
                    m_child[at] = m_child[at - 1];
                    attached[at] = attached[at - 1];
                    Adopt(at);
                }
                chosen = k;
            } else {
                for (;;) {
                    uint32_t leaf = slotCursor;
                    while (leaf < m_nodes && !IsLeaf(leaf))
                        ++leaf;
                    if (leaf >= m_nodes || m_weight[leaf] >= sum)
                        break;
                    m_weight[chosen] = m_weight[leaf];
                    m_child[chosen] = m_child[leaf];
                    Adopt(chosen);
                    m_child[leaf] = 0; // an unattached inner position now
                    chosen = chosen + 1;
                    slotCursor = chosen + 1;
                }
            }
            m_weight[chosen] = sum;
            m_child[chosen] = int32_t(p);
            attached[chosen] = 0;
            m_parent[p] = chosen;
            m_parent[p + 1] = chosen;
        }
        m_parent[Root()] = kNone;
    }

    uint32_t m_leaves = 0;
    uint32_t m_nodes = 0;
    std::vector<uint32_t> m_weight;
    std::vector<uint32_t> m_parent;
    std::vector<int32_t> m_child;
    std::vector<uint32_t> m_leafPos;
};
