// A small deterministic zlib stream writer (deflate with one block of
// dynamic Huffman codes) and the checksums of PNG files: the same bytes on
// every build, with no library underneath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

// The zlib stream (RFC 1950) of the n bytes at data, appended to out.
void zlib_compress(const uint8_t* data, std::size_t n, std::vector<uint8_t>& out);

// CRC-32 as PNG chunks use it, continued from crc (0 to start).
uint32_t crc32(uint32_t crc, const uint8_t* data, std::size_t n);
// Adler-32 as zlib streams end with it, continued from adler (1 to start).
uint32_t adler32(uint32_t adler, const uint8_t* data, std::size_t n);

}  // namespace plat
