#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The adaptive Huffman model of the LZSS codec's Huffman levels. The encoder
// and the decoder update their copies by exactly the same steps, so their
// codes stay identical.
// Positions 0..T-1 hold nodes with weights that
// do not decrease with position; the root is at T-1. A child link is either a
// leaf (its symbol) or the position of the first of two adjacent children.
//
// The arrays are 16-bit: a model has at most kMaxSymbols leaves, and no weight
// passes kRebuildAt (the root is halved before it would). Each position keeps
// its grandparent beside its parent, and the arrays run on past the root into
// spare positions: the root's parent, and a sink for the writes of the link
// kind an exchange does not move.
//
// Decoding reads the first TableBits() levels of the tree from one table,
// indexed by the next bits of the stream, and walks on bit by bit from there.
// The table depends only on the shape of those top levels, so it is built
// again only after an exchange of a node in them or a halving; an update that
// only bumps weights, or exchanges nodes lower down, leaves it as it is.
class LZSSHuffmanModel
{
public:
    // A root this heavy halves the weights before the next update.
    static constexpr uint32_t kRebuildAt = 32768;
    static constexpr uint32_t kMaxSymbols = 1024;

    void Init(uint32_t symbols)
    {
        symbols = std::clamp<uint32_t>(symbols, 2, kMaxSymbols);
        m_leaves = symbols + (symbols & 1);
        m_nodes = 2 * m_leaves - 1;
        // Past the root, weights no update reaches: the exchange scan stops on
        // them without a bound check.
        m_weight.assign(m_nodes + kScanPad, kStop);
        m_parent.assign(m_nodes + kScanPad, 0);
        m_grand.assign(m_nodes + kScanPad, 0);
        m_child.assign(m_nodes + kScanPad, -1);
        m_leafPos.assign(m_leaves + 1, 0);
        m_top.assign(m_nodes, 0);
        m_code.assign(m_nodes, 0);
        m_depth.assign(m_nodes, 0);
        for (uint32_t i = 0; i < m_leaves; ++i) {
            m_weight[i] = 1;
            m_child[i] = LeafLink(i);
            m_leafPos[i] = uint16_t(i);
        }
        for (uint32_t k = 0; k + 1 < m_leaves; ++k) {
            const uint32_t at = m_leaves + k;
            m_weight[at] = uint16_t(m_weight[2 * k] + m_weight[2 * k + 1]);
            m_child[at] = int16_t(2 * k);
            m_parent[2 * k] = uint16_t(at);
            m_parent[2 * k + 1] = uint16_t(at);
        }
        LinkAboveRoot();
        m_tableBits = m_leaves > 128 ? 8 : 6;
        m_table.assign(size_t(1) << m_tableBits, 0);
        m_tableStale = true;
        m_lastSymbol = kNoSymbol;
    }

    uint32_t Root() const { return m_nodes - 1; }
    uint32_t Leaves() const { return m_leaves; }
    uint32_t TableBits() const { return m_tableBits; }

    // The code of a symbol, from the root down: (bits, count) with the first
    // branch in bit 0.
    template <typename PutBit>
    bool Encode(uint32_t symbol, PutBit&& put) const
    {
        uint32_t path[2 * kMaxSymbols];
        uint32_t depth = 0;
        for (uint32_t at = m_leafPos[symbol]; at != Root(); at = m_parent[at])
            path[depth++] = at - uint32_t(m_child[m_parent[at]]);
        while (depth > 0)
            if (!put(path[--depth]))
                return false;
        return true;
    }

    // Decodes one symbol from a reader of LSB-first bits that offers
    // Refill() (at least TableBits() bits ready, zeros past the end), Peek(),
    // Skip(n) and Available(). The reader itself tells whether the code ran
    // past the end of the stream.
    template <typename Reader>
    uint32_t Decode(Reader& bits)
    {
        if (m_tableStale)
            BuildTable();
        bits.Refill();
        const uint32_t entry = m_table[bits.Peek() & ((1u << m_tableBits) - 1)];
        bits.Skip(entry & kDepthMask);
        uint32_t at = entry >> kDepthBits;
        while (m_child[at] >= 0) {
            if (bits.Available() == 0)
                bits.Refill();
            const uint32_t bit = uint32_t(bits.Peek()) & 1u;
            bits.Skip(1);
            at = uint32_t(m_child[at]) + bit;
        }
        m_lastLeaf = at;
        m_lastSymbol = LeafSymbol(at);
        return m_lastSymbol;
    }

    void Update(uint32_t symbol)
    {
        if (m_weight[Root()] >= kRebuildAt)
            Rebuild();
        uint16_t* const weight = m_weight.data();
        const uint16_t* const parent = m_parent.data();
        // The symbol just decoded starts at the leaf the decoding reached.
        uint32_t i = symbol == m_lastSymbol ? m_lastLeaf : m_leafPos[symbol];
        m_lastSymbol = kNoSymbol;
        // Two levels a round: a position's parent and grandparent load at once,
        // so the walk waits on one load for two levels. The root's parent is
        // a spare position whose weight nothing compares with.
        const uint16_t* const grand = m_grand.data();
        const uint32_t above = AboveRoot();
        while (i != above) {
            uint32_t p = parent[i];
            uint32_t g = grand[i];
            const uint32_t a = ++weight[i];
            if (weight[i + 1] < a) [[unlikely]] {
                i = ExchangeFrom(i, a);
                p = parent[i];
                g = grand[i];
            }
            const uint32_t b = ++weight[p];
            if (weight[p + 1] < b) [[unlikely]] {
                p = ExchangeFrom(p, b);
                g = parent[p];
            }
            i = g;
        }
    }

    // Every leaf reachable once from the root, parents, grandparents and leaf
    // positions agreeing with the child links. For tests of the rebuild.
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
            if (m_grand[first] != m_parent[at] || m_grand[first + 1] != m_parent[at])
                return false;
            if (m_weight[at] != m_weight[first] + m_weight[first + 1])
                return false;
            stack.push_back(first);
            stack.push_back(first + 1);
        }
        return leaves == m_leaves && m_parent[Root()] == AboveRoot() && m_grand[Root()] == AboveRoot();
    }
    uint32_t RootWeight() const { return m_weight[Root()]; }
    uint32_t Weight(uint32_t at) const { return m_weight[at]; }
    uint32_t Nodes() const { return m_nodes; }
    // Halves the leaf weights and builds the inner nodes again in place, in
    // order of weight (Update does this by itself when the root is heavy).
    void Halve() { Rebuild(); }

private:
    static constexpr uint32_t kNoSymbol = 0xFFFFFFFFu;
    // Above any weight an update compares with (those stay below kRebuildAt).
    static constexpr uint16_t kStop = 0x7FFF;
    static constexpr uint32_t kScanPad = 16;
    static constexpr uint32_t kDepthBits = 4;
    static constexpr uint32_t kDepthMask = (1u << kDepthBits) - 1;

    static int16_t LeafLink(uint32_t symbol) { return int16_t(-int32_t(symbol) - 1); }
    bool IsLeaf(uint32_t at) const { return m_child[at] < 0; }
    uint32_t LeafSymbol(uint32_t at) const { return uint32_t(-int32_t(m_child[at]) - 1); }

    // The first position from `from` on whose weight is at least a; the
    // stop weights past the root end the search.
    uint32_t FirstAtLeast(uint32_t from, uint32_t a) const
    {
        const uint16_t* const weight = m_weight.data();
#if defined(__SSE2__)
        // Weights below kStop compare the same signed as unsigned.
        const __m128i below = _mm_set1_epi16(int16_t(a - 1));
        for (;;) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + from));
            const uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi16(eight, below)));
            if (hits != 0)
                return from + uint32_t(__builtin_ctz(hits)) / 2;
            from += 8;
        }
#else
        while (weight[from] < a)
            ++from;
        return from;
#endif
    }

    // Moves the node at i, just made heavier than its neighbour, past the
    // last node lighter than it; returns its new position.
    [[gnu::noinline]] uint32_t ExchangeFrom(uint32_t i, uint32_t a)
    {
        const uint32_t j = FirstAtLeast(i + 2, a) - 1;
        if ((m_top[i] | m_top[j]) != 0) [[unlikely]] {
            Exchange(i, j);
            return j;
        }
        // Every position from i + 1 to j weighs a - 1.
        int16_t* const child = m_child.data();
        const int16_t ci = child[i];
        const int16_t cj = child[j];
        m_weight[i] = uint16_t(a - 1);
        m_weight[j] = uint16_t(a);
        child[i] = cj;
        child[j] = ci;
        AdoptLink(i, cj);
        AdoptLink(j, ci);
        return j;
    }
    // Adopt of an exchange, without branches on the kind of link: the writes
    // the other kind would make go to the spare leaf slot and sink position.
    void AdoptLink(uint32_t at, int16_t link)
    {
        const uint32_t dump = SinkPosition();
        // All ones for a leaf link: selections by mask, so the compiler
        // cannot turn them into branches on the kind.
        const uint32_t leaf = uint32_t(int32_t(link) >> 31);
        const uint32_t symbol = uint32_t(~int32_t(link));
        m_leafPos[(symbol & leaf) | (m_leaves & ~leaf)] = uint16_t(at);
        const uint32_t first = (dump & leaf) | (uint32_t(uint16_t(link)) & ~leaf);
        uint16_t* const parent = m_parent.data();
        uint16_t* const grand = m_grand.data();
        const int16_t* const child = m_child.data();
        const uint16_t up = parent[at];
        parent[first] = uint16_t(at);
        parent[first + 1] = uint16_t(at);
        grand[first] = up;
        grand[first + 1] = up;
        const int32_t c0 = child[first];
        const int32_t c1 = child[first + 1];
        const uint32_t l0 = uint32_t(c0 >> 31);
        const uint32_t l1 = uint32_t(c1 >> 31);
        const uint32_t g0 = (dump & l0) | (uint32_t(c0) & ~l0);
        const uint32_t g1 = (dump & l1) | (uint32_t(c1) & ~l1);
        grand[g0] = uint16_t(at);
        grand[g0 + 1] = uint16_t(at);
        grand[g1] = uint16_t(at);
        grand[g1 + 1] = uint16_t(at);
    }

    // Points the children (or the leaf) held at a position back at it,
    // and the grandchildren's second links.
    void Adopt(uint32_t at)
    {
        if (IsLeaf(at)) {
            m_leafPos[LeafSymbol(at)] = uint16_t(at);
            return;
        }
        const uint32_t first = uint32_t(m_child[at]);
        const uint16_t up = m_parent[at];
        for (uint32_t c = first; c < first + 2; ++c) {
            m_parent[c] = uint16_t(at);
            m_grand[c] = up;
            if (!IsLeaf(c)) {
                m_grand[uint32_t(m_child[c])] = uint16_t(at);
                m_grand[uint32_t(m_child[c]) + 1] = uint16_t(at);
            }
        }
    }
    // Past the eight weights a scan from the root's neighbour reads.
    uint32_t AboveRoot() const { return m_nodes + 8; }
    uint32_t SinkPosition() const { return m_nodes + 10; }
    // The walk up ends at the root's parent. Its weight and its neighbour's
    // are such that no update exchanges there.
    void LinkAboveRoot()
    {
        const uint32_t above = AboveRoot();
        m_parent[Root()] = uint16_t(above);
        m_parent[above] = uint16_t(above);
        m_grand[above] = uint16_t(above);
        m_grand[Root()] = uint16_t(above);
        m_weight[m_nodes] = 0xFFFF;
        m_weight[above + 1] = 0xFFFF;
        for (uint32_t at = 0; at < Root(); ++at)
            m_grand[at] = m_parent[m_parent[at]];
    }

    [[gnu::noinline]] void Exchange(uint32_t i, uint32_t j)
    {
        // An update never exchanges a node with one above or below it (an
        // ancestor is heavier than both), so the two subtrees are apart.
        const bool top = (m_top[i] | m_top[j]) != 0;
        if (top) {
            Untop(i);
            Untop(j);
        }
        std::swap(m_weight[i], m_weight[j]);
        std::swap(m_child[i], m_child[j]);
        Adopt(i);
        Adopt(j);
        if (top) {
            if (m_top[i])
                Fill(i, m_code[i], m_depth[i]);
            if (m_top[j])
                Fill(j, m_code[j], m_depth[j]);
        }
    }

    // Clears the table-level marks below a position (not its own).
    void Untop(uint32_t at)
    {
        if (IsLeaf(at))
            return;
        const uint32_t first = uint32_t(m_child[at]);
        for (uint32_t c = first; c < first + 2; ++c) {
            if (m_top[c]) {
                m_top[c] = 0;
                Untop(c);
            }
        }
    }

    // Writes the table entries of the codes that pass through a position at
    // a depth, marking the positions above the table's last level.
    void Fill(uint32_t at, uint32_t code, uint32_t depth)
    {
        if (depth == m_tableBits || IsLeaf(at)) {
            const uint16_t entry = uint16_t(at << kDepthBits | depth);
            const uint32_t size = 1u << m_tableBits;
            for (uint32_t m = code; m < size; m += 1u << depth)
                m_table[m] = entry;
            if (depth < m_tableBits)
                Mark(at, code, depth);
            return;
        }
        Mark(at, code, depth);
        const uint32_t first = uint32_t(m_child[at]);
        Fill(first, code, depth + 1);
        Fill(first + 1, code | 1u << depth, depth + 1);
    }
    void Mark(uint32_t at, uint32_t code, uint32_t depth)
    {
        m_top[at] = 1;
        m_code[at] = uint16_t(code);
        m_depth[at] = uint8_t(depth);
    }

    void BuildTable()
    {
        std::fill(m_top.begin(), m_top.end(), uint8_t(0));
        Fill(Root(), 0, 0);
        m_tableStale = false;
    }

    // Halves the leaf weights and builds the inner nodes again in place, in
    // order of weight.
    void Rebuild()
    {
        m_tableStale = true;
        m_lastSymbol = kNoSymbol;
        std::fill(m_top.begin(), m_top.end(), uint8_t(0));
        std::vector<uint8_t> attached(m_nodes, 0);
        for (uint32_t at = 0; at < m_nodes; ++at)
            if (IsLeaf(at))
                m_weight[at] = uint16_t((m_weight[at] + 1) / 2);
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
            const uint32_t sum = uint32_t(m_weight[p]) + m_weight[p + 1];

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
            m_weight[chosen] = uint16_t(sum);
            m_child[chosen] = int16_t(p);
            attached[chosen] = 0;
            m_parent[p] = uint16_t(chosen);
            m_parent[p + 1] = uint16_t(chosen);
        }
        LinkAboveRoot();
    }

    uint32_t m_leaves = 0;
    uint32_t m_nodes = 0;
    uint32_t m_tableBits = 0;
    bool m_tableStale = true;
    // The symbol Decode found and its leaf, until it is updated.
    uint32_t m_lastSymbol = kNoSymbol;
    uint32_t m_lastLeaf = 0;
    std::vector<uint16_t> m_weight;
    std::vector<uint16_t> m_parent;
    std::vector<uint16_t> m_grand; // a position's parent's parent
    std::vector<int16_t> m_child;
    std::vector<uint16_t> m_leafPos;
    // Positions above the table's last level, with their code and depth.
    std::vector<uint8_t> m_top;
    std::vector<uint16_t> m_code;
    std::vector<uint8_t> m_depth;
    std::vector<uint16_t> m_table; // by the next TableBits() bits
};
