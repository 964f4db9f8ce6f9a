/*
 * Encodes a 16-colour image and its text pairs as a PNG in memory, writes the bytes to disk, and
 * reads the texts back from such a file. The writer checks size, palette indices and texts before
 * encoding, because the encoder itself checks nothing. The file is opened only once the bytes are
 * complete, so a refused image leaves an existing file untouched. The reader walks the chunks in
 * order and stops at the image data, so it never decompresses. Both directions report failure as
 * false plus a message starting with the path.
 */
#include "platform/png.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/compat.h"
#include "platform/deflate.h"

namespace plat {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Most significant byte first: 640 (0x280) becomes 00 00 02 80.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Each byte is widened before its shift; promoted to int instead, a first byte of 0x80 or more
// would reach the sign bit.
uint32_t get32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The length counts the data alone, while the CRC also covers the four type bytes, hence n + 4.
// The start is kept as an offset because the inserts may move the buffer.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, std::size_t n) {
    put32(out, static_cast<uint32_t>(n));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    put32(out, crc32(0, out.data() + start, n + 4));
}

// The whole file: signature, header, palette, the text chunks, the image
// (rows of two indices a byte, each row after filter byte 0), end.
std::vector<uint8_t> encode(const ViewImage& img, const std::vector<PngText>& texts) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(img.width));
    put32(header, static_cast<uint32_t>(img.height));
    header.insert(header.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, no filters beyond the basic, no interlace
    put_chunk(out, "IHDR", header.data(), header.size());
    uint8_t palette[48];
    for (int i = 0; i < 16; ++i) {
        palette[3 * i] = img.palette[i].r;
        palette[3 * i + 1] = img.palette[i].g;
        palette[3 * i + 2] = img.palette[i].b;
    }
    put_chunk(out, "PLTE", palette, sizeof palette);
    // The zero byte ends the keyword, which works only because write_png refuses keywords that
    // contain one.
    for (const PngText& t : texts) {
        std::vector<uint8_t> chunk(t.keyword.begin(), t.keyword.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), t.text.begin(), t.text.end());
        put_chunk(out, "tEXt", chunk.data(), chunk.size());
    }
    // Odd widths round up: 5 pixels take 3 bytes, and the last low nibble is 0.
    const std::size_t row_bytes = static_cast<std::size_t>(img.width + 1) / 2;
    std::vector<uint8_t> raw;
    raw.reserve((row_bytes + 1) * static_cast<std::size_t>(img.height));
    for (int y = 0; y < img.height; ++y) {
        raw.push_back(0);
        // The left pixel goes into the high nibble: indices 10 and 3 give 0xA3. An index above 15
        // would be cut or spill into its neighbour.
        for (int x = 0; x < img.width; x += 2)
            raw.push_back(static_cast<uint8_t>(img.index[y][x] << 4 | (x + 1 < img.width ? img.index[y][x + 1] : 0)));
    }
    std::vector<uint8_t> stream;
    zlib_compress(raw.data(), raw.size(), stream);
    put_chunk(out, "IDAT", stream.data(), stream.size());
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace

bool write_png(const std::string& path, const ViewImage& img, std::string& error, const std::vector<PngText>& texts) {
    if (img.width < 1 || img.width > kWidth || img.height < 1 || img.height > kHeight) {
        error = path + ": image size " + std::to_string(img.width) + " x " + std::to_string(img.height) +
                " out of range";
        return false;
    }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.index[y][x] > 15) {
                error = path + ": palette index " + std::to_string(img.index[y][x]) + " at (" +
                        std::to_string(x) + ", " + std::to_string(y) + ") does not fit in 4 bits";
                return false;
            }

    for (const PngText& t : texts)
        if (t.keyword.empty() || t.keyword.size() > 79 || t.keyword.find('\0') != std::string::npos ||
            t.text.find('\0') != std::string::npos) {
            error = path + ": the text chunk '" + t.keyword.substr(0, 79) + "' cannot be written";
            return false;
        }

    const std::vector<uint8_t> bytes = encode(img, texts);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": " + error_text(errno);
        return false;
    }
    // Cleared so that a stale value is not reported; a short write that sets no errno counts as
    // EIO.
    errno = 0;
    int err = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) err = errno ? errno : EIO;
    // A write can fail late, when the buffered data reaches the disk at close.
    if (err == 0 && std::fflush(file) != 0) err = errno ? errno : EIO;
    if (err == 0 && std::ferror(file)) err = EIO;
    errno = 0;
    // Closed even after an earlier failure, to release the stream, but the first error is the one
    // reported.
    if (std::fclose(file) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) {
        error = path + ": " + error_text(err);
        // A half-written picture is worse than none.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Only the chunks before the image data are read: text written here stands
// there. Every chunk is checked against its CRC, and none before the image
// may be longer than a picture of the suite's text chunk: the file says how
// long a chunk is, and a hostile one would have it allocated.
bool read_png_texts(const std::string& path, std::vector<PngText>& texts, std::string& error) {
    // A failure later on keeps the texts gathered so far, so the list is complete only when true
    // is returned.
    texts.clear();
    // Opened without blocking and examined before anything is read: a FIFO
    // or a device would wait for a writer or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // The message is built before close, which may overwrite errno.
        error = path + ": " + error_text(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return false;
    }
    // On success the stream owns fd and closes it; on failure fd must still be closed here.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        error = path + ": " + error_text(errno);
        ::close(fd);
        return false;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    uint8_t head[8];
    if (std::fread(head, 1, 8, file) != 8 || std::memcmp(head, kSignature, 8) != 0) {
        error = path + ": not a PNG file";
        return false;
    }
    std::vector<uint8_t> chunk;
    for (bool first = true;; first = false) {
        if (std::fread(head, 1, 8, file) != 8) {
            error = path + ": the file ends before its image data";
            return false;
        }
        const uint32_t length = get32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        // One comparison catches both cases: a first chunk that is not IHDR, and an IHDR anywhere
        // later.
        if (first != (type == "IHDR")) {
            error = path + ": " + (first ? "no header chunk first" : "a second header chunk");
            return false;
        }
        // Tested before the size limit, so the length of the image data does not matter.
        if (type == "IDAT" || type == "IEND") return true;
        if (length > kPictureTextChunkMax) {
            char message[160];
            std::snprintf(message, sizeof message, "a %s chunk of %lu bytes, larger than any picture of the suite holds",
                          type.c_str(), static_cast<unsigned long>(length));
            error = path + ": " + message;
            return false;
        }
        // Holds type, data and CRC in a row, so the sum runs over contiguous bytes: for 10 data
        // bytes the buffer is 18 long and the CRC starts at 14.
        chunk.assign(head + 4, head + 8);
        chunk.resize(4 + std::size_t{length} + 4);
        if (std::fread(chunk.data() + 4, 1, length + 4, file) != length + 4) {
            error = path + ": the file ends inside its " + type + " chunk";
            return false;
        }
        if (crc32(0, chunk.data(), 4 + length) != get32(chunk.data() + 4 + length)) {
            error = path + ": the " + type + " chunk is damaged (its CRC does not match)";
            return false;
        }
        if (type != "tEXt") continue;  // the suite writes its texts uncompressed
        const uint8_t* text = chunk.data() + 4;
        const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(text, 0, length));
        // An empty chunk has no zero byte and is refused here too; a zero as the last byte is fine
        // and gives an empty text.
        if (!nul || nul == text || nul - text > 79) {
            error = path + ": a text chunk without a keyword of 1 to 79 characters";
            return false;
        }
        texts.push_back({std::string(text, nul), std::string(nul + 1, text + length)});
    }
}

}  // namespace plat
