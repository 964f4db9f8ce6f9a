#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// What libpng's callbacks learnt; plain data, because libpng leaves through
// longjmp and no destructor would run.
struct WriteContext {
    std::FILE* file;
    int write_errno;  // errno of the first failed fwrite, 0 if none
    char message[256];
};

void on_error(png_structp png, png_const_charp msg) {
    auto* ctx = static_cast<WriteContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "libpng error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length) {
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, ctx->file) != length) {
        ctx->write_errno = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

void on_flush(png_structp png) {
    auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
    if (std::fflush(ctx->file) != 0) {
        ctx->write_errno = errno ? errno : EIO;
        png_error(png, "write failed");
    }
}

// Everything libpng does happens here, between setjmp and the last row, with
// no object that needs destruction. Returns false with ctx.message set.
bool encode(png_structp png, png_infop info, const ViewImage& img, png_text* texts, int text_count) {
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 4,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (text_count > 0) png_set_text(png, info, texts, text_count);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {img.palette[i].r, img.palette[i].g, img.palette[i].b};
    png_set_PLTE(png, info, palette, 16);
    // The fastest level: a shot stays within a few milliseconds (bench/shot), and
    // the files are some 6-27 % larger than at level 9, tens of kilobytes at most.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Rows hold one index per byte; libpng packs two into each byte.
    png_set_packing(png);
    for (int y = 0; y < img.height; ++y) png_write_row(png, img.index[y]);
    png_write_end(png, info);
    return true;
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

    // Plain uncompressed text chunks; libpng only reads the strings, which
    // outlive the write here, out of reach of its longjmp.
    std::vector<png_text> chunks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(texts[i].keyword.c_str());
        chunks[i].text = const_cast<char*>(texts[i].text.c_str());
        chunks[i].text_length = texts[i].text.size();
    }

    WriteContext ctx{};
    ctx.file = std::fopen(path.c_str(), "wb");
    if (!ctx.file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (!ok) std::snprintf(ctx.message, sizeof ctx.message, "out of memory");
    if (ok) {
        png_set_write_fn(png, &ctx, on_write, on_flush);
        ok = encode(png, info, img, chunks.data(), static_cast<int>(chunks.size()));
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);

    // A write can fail late, when the buffered data reaches the disk at close.
    if (ok && std::ferror(ctx.file)) {
        ok = false;
        ctx.write_errno = EIO;
    }
    errno = 0;
    if (std::fclose(ctx.file) != 0 && ok) {
        ok = false;
        ctx.write_errno = errno ? errno : EIO;
    }
    if (!ok) {
        error = path + ": " + (ctx.write_errno ? std::strerror(ctx.write_errno) : ctx.message);
        // A half-written picture is worse than none.
        std::remove(path.c_str());
    }
    return ok;
}

namespace {

// Refuses a chunk before the image data that is larger than any text chunk
// of the suite's pictures, before libpng allocates it: libpng takes text
// chunks of any length. Leaves the file at its start; false with message set.
bool chunks_fit(std::FILE* file, char (&message)[256]) {
    unsigned char header[8];
    if (std::fread(header, 1, 8, file) != 8) return std::rewind(file), true;  // libpng says what is wrong
    for (;;) {
        if (std::fread(header, 1, 8, file) != 8) break;
        const uint32_t length = uint32_t{header[0]} << 24 | uint32_t{header[1]} << 16 | uint32_t{header[2]} << 8 |
                                uint32_t{header[3]};
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (type == "IDAT" || type == "IEND") break;
        if (length > kPictureTextChunkMax) {
            std::snprintf(message, sizeof message,
                          "a %s chunk of %lu bytes, larger than any picture of the suite holds", type.c_str(),
                          static_cast<unsigned long>(length));
            return false;
        }
        if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
    }
    std::rewind(file);
    return true;
}

bool decode_texts(png_structp png, png_infop info, std::vector<PngText>& texts) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_textp t = nullptr;
    int n = 0;
    png_get_text(png, info, &t, &n);
    for (int i = 0; i < n; ++i) texts.push_back({t[i].key, std::string(t[i].text, t[i].text_length)});
    return true;
}

}  // namespace

// Only the chunks before the image data are read: text written here stands there.
bool read_png_texts(const std::string& path, std::vector<PngText>& texts, std::string& error) {
    texts.clear();
    // Opened without blocking and examined before anything is read: a FIFO
    // or a device would wait for a writer or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return false;
    }
    WriteContext ctx{};
    ctx.file = ::fdopen(fd, "rb");
    if (!ctx.file) {
        error = path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (!ok) std::snprintf(ctx.message, sizeof ctx.message, "out of memory");
    if (ok && !chunks_fit(ctx.file, ctx.message)) ok = false;
    if (ok) {
        // What a compressed text chunk may inflate to.
        png_set_chunk_malloc_max(png, kPictureTextChunkMax);
        png_init_io(png, ctx.file);
        ok = decode_texts(png, info, texts);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(ctx.file);
    if (!ok) error = path + ": " + ctx.message;
    return ok;
}

}  // namespace plat
