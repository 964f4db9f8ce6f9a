/*
 * Packs a byte buffer into a zlib stream holding a single deflate block, and computes the CRC-32
 * and Adler-32 checksums. The input is first cut into a list of literals and back references. That
 * list is then walked twice, once to count symbols and build the Huffman codes, and once to write
 * it. Both walks must map lengths and distances to symbols in the same way, or a symbol could be
 * written that has no code. The bits go through a small writer that appends to the caller's
 * vector. The only state kept between calls is the CRC table, filled on first use.
 */
#include "platform/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace plat {

namespace {

// The farthest back a match may reach, and also the size of the prev ring in tokens_of, which is
// indexed by position modulo this value.
constexpr int kWindow = 32768;
constexpr int kMinMatch = 3, kMaxMatch = 258;
// Candidates tried per position, and the length that ends the search: the
// pictures are long runs and repeated rows, where the first candidate nearly
// always serves; more only slows shots down for a few per cent of size.
constexpr int kChainDepth = 8;
constexpr int kNiceLength = 64;
constexpr int kHashBits = 15;

// 286 is 256 byte values, the end-of-block symbol 256 and 29 length codes from 257 on.
constexpr int kLiteralCodes = 286, kDistanceCodes = 30, kLengthCodes = 19;

// Entry c is the shortest length of symbol 257 + c, and the extra bits add to it. Length 20 falls
// under base 19 at entry 12, so it is sent as symbol 269 with the value 1 in two extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances work the same way: 100 falls under base 97 at entry 13 and is sent with the value 3 in
// five extra bits.
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code lengths of the code-length code are sent.
constexpr uint8_t kLengthOrder[kLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A literal (distance 0) or a match.
struct Token {
    uint16_t length_or_literal;
    uint16_t distance;
};

// Searches from the top, so 258 gets its own code without extra bits, although 227 plus five extra
// bits would reach it too. The length must be at least 3, or the search would run off the front of
// the table.
int length_code(int length) {
    int c = 28;
    while (kLengthBase[c] > length) --c;
    return c;
}

int distance_code(int distance) {
    int c = 29;
    while (kDistanceBase[c] > distance) --c;
    return c;
}

// How many bytes a and b have alike, at most limit, eight at a time.
int match_length(const uint8_t* a, const uint8_t* b, int limit) {
    int len = 0;
    // Whole words are read only while they fit within limit, so the end of the buffer is not
    // passed; the byte loop below finishes the tail.
    while (len + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (x != y) {
            const uint64_t diff = x ^ y;
            // The first differing byte in memory order.
            if constexpr (std::endian::native == std::endian::little) return len + __builtin_ctzll(diff) / 8;
            else return len + __builtin_clzll(diff) / 8;
        }
        len += 8;
    }
    while (len < limit && a[len] == b[len]) ++len;
    return len;
}

// Reads three bytes, so callers first check that i + kMinMatch <= n. Different triples may share a
// hash, which costs only time, because match_length compares the real bytes.
uint32_t hash3(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Greedy LZ77 over a hash chain.
std::vector<Token> tokens_of(const uint8_t* data, int n) {
    std::vector<Token> tokens;
    tokens.reserve(static_cast<std::size_t>(n) / 4 + 16);
    // head holds the latest position with each hash, and prev the position before it in the same
    // chain; -1 ends a chain.
    std::vector<int32_t> head(std::size_t{1} << kHashBits, -1), prev(kWindow, -1);
    auto insert = [&](int i) {
        const uint32_t h = hash3(data + i);
        prev[static_cast<std::size_t>(i % kWindow)] = head[h];
        head[h] = i;
    };
    int i = 0;
    while (i < n) {
        int best = 0, best_distance = 0;
        if (i + kMinMatch <= n) {
            const int limit = std::min(kMaxMatch, n - i);
            int candidate = head[hash3(data + i)];
            // Position i is inserted only after its search, so the prev slot of a candidate
            // exactly kWindow back has not yet been overwritten and the chain can still be
            // followed from it.
            for (int depth = 0; depth < kChainDepth && candidate >= 0 && i - candidate <= kWindow; ++depth) {
                // A candidate that cannot beat the best so far is passed over
                // at its first differing byte there.
                if (best > 0 && (best >= limit || data[candidate + best] != data[i + best])) {
                    // The test against limit comes first because data[i + best] could otherwise
                    // lie past the end of the input.
                    candidate = prev[static_cast<std::size_t>(candidate % kWindow)];
                    continue;
                }
                const int len = match_length(data + candidate, data + i, limit);
                // Candidates come nearest first and only a strictly longer one replaces the best,
                // so among equal lengths the smallest distance wins, which never needs more extra
                // bits.
                if (len > best) {
                    best = len;
                    best_distance = i - candidate;
                    if (len >= kNiceLength) break;
                }
                candidate = prev[static_cast<std::size_t>(candidate % kWindow)];
            }
        }
        if (best >= kMinMatch) {
            tokens.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(best_distance)});
            // Every position covered by the match is entered too, so later matches can start
            // inside it. A match may overlap itself: six equal bytes become one literal and a
            // match of length 5 at distance 1.
            for (int k = 0; k < best; ++k, ++i)
                if (i + kMinMatch <= n) insert(i);
        } else {
            tokens.push_back({data[i], 0});
            if (i + kMinMatch <= n) insert(i);
            ++i;
        }
    }
    return tokens;
}

// Code lengths of a Huffman code for freq, none longer than limit: the
// frequencies are halved until the tree fits. At least two symbols get a
// code, so that every code is complete.
void huffman_lengths(std::vector<uint32_t> freq, int limit, std::vector<uint8_t>& lengths) {
    const int n = static_cast<int>(freq.size());
    lengths.assign(freq.size(), 0);
    int used = 0;
    for (uint32_t f : freq) used += f > 0;
    // With no matches in the input all distance frequencies are zero, and symbols 0 and 1 are
    // given a frequency of 1 here.
    for (int s = 0; used < 2 && s < n; ++s)
        if (freq[static_cast<std::size_t>(s)] == 0) freq[static_cast<std::size_t>(s)] = 1, ++used;
    for (;;) {
        // Leaves by (frequency, symbol); internal nodes are made in order of
        // weight, so two queues give the tree without a heap.
        std::vector<int> leaves;
        for (int s = 0; s < n; ++s)
            if (freq[static_cast<std::size_t>(s)] > 0) leaves.push_back(s);
        std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) {
            return freq[static_cast<std::size_t>(a)] < freq[static_cast<std::size_t>(b)];
        });
        const int m = static_cast<int>(leaves.size());
        // Leaves are nodes 0 to m - 1 in sorted order, and inner nodes follow from m on as they
        // are made.
        std::vector<uint64_t> weight(static_cast<std::size_t>(2 * m));
        std::vector<int> parent(static_cast<std::size_t>(2 * m), -1);
        for (int k = 0; k < m; ++k) weight[static_cast<std::size_t>(k)] = freq[static_cast<std::size_t>(leaves[static_cast<std::size_t>(k)])];
        int next_leaf = 0, next_inner = m, made = m;
        // Takes the lighter front of the two queues. On a tie the leaf goes first, which keeps the
        // tree shallower.
        auto take = [&] {
            if (next_leaf < m && (next_inner >= made || weight[static_cast<std::size_t>(next_leaf)] <= weight[static_cast<std::size_t>(next_inner)]))
                return next_leaf++;
            return next_inner++;
        };
        // Joining m leaves takes m - 1 merges, 2m - 1 nodes in all. Frequencies 1, 1, 2, 4 give
        // inner weights 2, 4 and 8, and code lengths 3, 3, 2, 1.
        while (made < 2 * m - 1) {
            const int a = take(), b = take();
            weight[static_cast<std::size_t>(made)] = weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
            parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
            ++made;
        }
        // Depths from the root (the last node) down.
        std::vector<int> depth(static_cast<std::size_t>(2 * m - 1), 0);
        int deepest = 0;
        // A parent always has a higher number than its children, so going downwards its depth is
        // known before theirs.
        for (int k = 2 * m - 3; k >= 0; --k) {
            depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1;
            if (k < m) deepest = std::max(deepest, depth[static_cast<std::size_t>(k)]);
        }
        if (deepest <= limit) {
            for (int k = 0; k < m; ++k)
                lengths[static_cast<std::size_t>(leaves[static_cast<std::size_t>(k)])] = static_cast<uint8_t>(depth[static_cast<std::size_t>(k)]);
            return;
        }
        // Halving evens out the weights, and the floor of 1 keeps each used symbol in the code. At
        // worst all weights become 1, and the balanced tree is then at most 9 deep for 286 symbols
        // and 5 for 19, within the limits used here.
        for (uint32_t& f : freq)
            if (f > 0) f = std::max<uint32_t>(1, f >> 1);
    }
}

// Canonical codes of the lengths, bit-reversed: deflate sends a code from
// its first bit on, into the low end of the stream.
std::vector<uint16_t> codes_of(const std::vector<uint8_t>& lengths) {
    int count[16] = {}, next[16] = {};
    for (uint8_t l : lengths) ++count[l];
    // Unused symbols have length 0 and must not take up code space.
    count[0] = 0;
    // Lengths 3, 3, 2, 1 give first codes 0, 10 and 110 for one, two and three bits, so the
    // symbols get 110, 111, 10 and 0 before reversal.
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        const int l = lengths[s];
        if (l == 0) continue;
        const int code = next[l]++;
        int reversed = 0;
        for (int b = 0; b < l; ++b) reversed |= ((code >> b) & 1) << (l - 1 - b);
        codes[s] = static_cast<uint16_t>(reversed);
    }
    return codes;
}

// Collects bits from the low end up. Fewer than 8 stay pending after each put, and value must have
// no bits set above its n, since it is not masked.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint64_t bits = 0;
    int count = 0;
    void put(uint32_t value, int n) {
        bits |= uint64_t{value} << count;
        count += n;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Pads the last byte with zero bits; whatever follows then starts on a byte boundary.
    void finish() {
        if (count > 0) out.push_back(static_cast<uint8_t>(bits));
        bits = 0;
        count = 0;
    }
};

// The code lengths of both codes, run-length coded with symbols 16-18:
// (symbol, extra bits value).
std::vector<std::pair<uint8_t, uint8_t>> run_lengths(const std::vector<uint8_t>& all) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (std::size_t i = 0; i < all.size();) {
        const uint8_t l = all[i];
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == l) ++run;
        std::size_t left = run;
        if (l == 0) {
            // 150 zeros become symbol 18 with 127 (138 zeros) and symbol 18 with 1 (12 zeros).
            while (left >= 11) {
                const std::size_t k = std::min<std::size_t>(left, 138);
                out.push_back({18, static_cast<uint8_t>(k - 11)});
                left -= k;
            }
            if (left >= 3) {
                out.push_back({17, static_cast<uint8_t>(left - 3)});
                left = 0;
            }
        } else {
            // Symbol 16 repeats the previous length, so the length itself has to go out once
            // first. Eight 5s become 5, symbol 16 with 3 (six repeats), and 5.
            out.push_back({l, 0});
            --left;
            while (left >= 3) {
                const std::size_t k = std::min<std::size_t>(left, 6);
                out.push_back({16, static_cast<uint8_t>(k - 3)});
                left -= k;
            }
        }
        while (left-- > 0) out.push_back({l, 0});
        i += run;
    }
    return out;
}

void deflate_block(const std::vector<Token>& tokens, BitWriter& w) {
    std::vector<uint32_t> lit_freq(kLiteralCodes, 0), dist_freq(kDistanceCodes, 0);
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            ++lit_freq[t.length_or_literal];
        } else {
            ++lit_freq[static_cast<std::size_t>(257 + length_code(t.length_or_literal))];
            ++dist_freq[static_cast<std::size_t>(distance_code(t.distance))];
        }
    }
    // The end-of-block symbol is written once, so it needs a code even for empty input.
    lit_freq[256] = 1;
    std::vector<uint8_t> lit_len, dist_len;
    huffman_lengths(lit_freq, 15, lit_len);
    huffman_lengths(dist_freq, 15, dist_len);
    int hlit = kLiteralCodes, hdist = kDistanceCodes;
    while (hlit > 257 && lit_len[static_cast<std::size_t>(hlit - 1)] == 0) --hlit;
    while (hdist > 1 && dist_len[static_cast<std::size_t>(hdist - 1)] == 0) --hdist;
    // Both sets of lengths form one sequence, so a run may cross from the literal code into the
    // distance code.
    std::vector<uint8_t> all(lit_len.begin(), lit_len.begin() + hlit);
    all.insert(all.end(), dist_len.begin(), dist_len.begin() + hdist);
    const auto runs = run_lengths(all);
    std::vector<uint32_t> len_freq(kLengthCodes, 0);
    for (const auto& r : runs) ++len_freq[r.first];
    std::vector<uint8_t> len_len;
    // These lengths are sent in 3 bits each, hence the limit of 7.
    huffman_lengths(len_freq, 7, len_len);
    int hclen = kLengthCodes;
    while (hclen > 4 && len_len[kLengthOrder[hclen - 1]] == 0) --hclen;

    const std::vector<uint16_t> lit_code = codes_of(lit_len), dist_code = codes_of(dist_len),
                                len_code = codes_of(len_len);
    w.put(1, 1);  // the last block
    w.put(2, 2);  // dynamic Huffman codes
    w.put(static_cast<uint32_t>(hlit - 257), 5);
    w.put(static_cast<uint32_t>(hdist - 1), 5);
    w.put(static_cast<uint32_t>(hclen - 4), 4);
    for (int k = 0; k < hclen; ++k) w.put(len_len[kLengthOrder[k]], 3);
    static constexpr int kRunExtra[3] = {2, 3, 7};
    for (const auto& r : runs) {
        w.put(len_code[r.first], len_len[r.first]);
        if (r.first >= 16) w.put(r.second, kRunExtra[r.first - 16]);
    }
    for (const Token& t : tokens) {
        if (t.distance == 0) {
            w.put(lit_code[t.length_or_literal], lit_len[t.length_or_literal]);
            continue;
        }
        const int lc = length_code(t.length_or_literal), dc = distance_code(t.distance);
        w.put(lit_code[static_cast<std::size_t>(257 + lc)], lit_len[static_cast<std::size_t>(257 + lc)]);
        // Extra bits go out as a plain number, low bit first; only Huffman codes are reversed.
        w.put(static_cast<uint32_t>(t.length_or_literal - kLengthBase[lc]), kLengthExtra[lc]);
        w.put(dist_code[static_cast<std::size_t>(dc)], dist_len[static_cast<std::size_t>(dc)]);
        w.put(static_cast<uint32_t>(t.distance - kDistanceBase[dc]), kDistanceExtra[dc]);
    }
    w.put(lit_code[256], lit_len[256]);
}

std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

}  // namespace

// Start with 0, and pass the previous result to continue over further data: the inversion on entry
// undoes the one on return.
uint32_t crc32(uint32_t crc, const uint8_t* data, std::size_t n) {
    static const std::array<uint32_t, 256> table = crc_table();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Start with 1. The low half is the running sum of the bytes, the high half the sum of those sums,
// both modulo 65521.
uint32_t adler32(uint32_t adler, const uint8_t* data, std::size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        // 5552 bytes is the most before b can overflow 32 bits.
        const std::size_t k = std::min<std::size_t>(n, 5552);
        for (std::size_t i = 0; i < k; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += k;
        n -= k;
    }
    return b << 16 | a;
}

// Appends to out, leaving what it already holds in place.
void zlib_compress(const uint8_t* data, std::size_t n, std::vector<uint8_t>& out) {
    // Deflate with a 32 KB window, marked as the fastest kind of compression.
    out.push_back(0x78);
    // The two header bytes read as one big-endian number must be a multiple of 31, and 0x7801 is
    // 31 times 991.
    out.push_back(0x01);
    BitWriter w{out};
    deflate_block(tokens_of(data, static_cast<int>(n)), w);
    // Must come before the checksum, which is pushed straight into out and would otherwise land
    // ahead of the pending bits.
    w.finish();
    const uint32_t adler = adler32(1, data, n);
    // The checksum covers the uncompressed data and is stored high byte first, unlike the bit
    // stream before it.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
}

}  // namespace plat
