// The display's PNG output through libpng, written a band of rows at a time. libpng
// reports errors by leaving through the error function; the function jumps back to the
// call that entered libpng, and a file not finished is removed.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/app/display.h"

struct PngStream::Errors {
    std::jmp_buf jump;
    char message[256] = "";
};

namespace {

void onError(png_structp png, png_const_charp message)
{
    auto* errors = static_cast<PngStream::Errors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", message ? message : "libpng error");
    std::longjmp(errors->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

std::uint32_t bigEndian(const unsigned char* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

std::string displayReplaceRefusal(const std::string& path)
{
    return "planora's DISPLAY did not write it, and replaces only the pictures it wrote: name another file, or "
           "remove " + path + " yourself if it is to go";
}

bool writtenByDisplay(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char signature[8];
    if (!in.read(reinterpret_cast<char*>(signature), sizeof signature) ||
        std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
        return false;
    // The mark is among the chunks before the pixels: a chunk's length is the file's word,
    // so only one of the mark's own length is read.
    const std::string key = kDisplayMarkKey, value = kDisplayMarkText;
    const std::string wanted = key + '\0' + value;
    unsigned char head[8];
    while (in.read(reinterpret_cast<char*>(head), sizeof head)) {
        const std::uint32_t length = bigEndian(head);
        const std::string type(reinterpret_cast<const char*>(head) + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > 0x7fffffffu)
            return false;
        if (type == "tEXt" && length == wanted.size()) {
            std::string data(length, '\0');
            if (!in.read(data.data(), std::streamsize(length)))
                return false;
            if (data == wanted)
                return true;
            in.seekg(4, std::ios::cur);
        } else {
            in.seekg(std::streamoff(length) + 4, std::ios::cur);
        }
    }
    return false;
}

PngStream::PngStream() : errors_(std::make_unique<Errors>()) {}

PngStream::~PngStream()
{
    abandon();
}

void PngStream::abandon()
{
    if (png_)
        png_destroy_write_struct(&png_, &info_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    if (output_)
        output_->abandon();
}

std::string PngStream::refuse(const std::string& error)
{
    abandon();
    return error;
}

std::string PngStream::open(const std::string& path, int width, int height)
{
    abandon();
    path_ = path;
    if (path.empty())
        return "no output file";
    output_ = std::make_unique<drdb::PartialOutput>();
    if (std::string error = output_->open(path); !error.empty())
        return "cannot write " + path + ": " + error;
    // The stream has a descriptor of its own: the partial file's stays open until the
    // rename, after the stream is closed.
    const int fd = ::dup(output_->fd());
    file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        if (fd >= 0)
            ::close(fd);
        return refuse("cannot write " + path + ": " + std::strerror(errno));
    }
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, errors_.get(), onError, onWarning);
    if (png_)
        info_ = png_create_info_struct(png_);
    if (!png_ || !info_)
        return refuse("libpng cannot start");
    return startImage(width, height);
}

// The calls into libpng sit in functions of their own, without locals its jumps could
// leave behind.
std::string PngStream::startImage(int width, int height)
{
    if (setjmp(errors_->jump))
        return refuse(errors_->message);
    png_init_io(png_, file_);
    png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The mark by which a later DISPLAY knows the file for one it may replace.
    png_text mark{};
    mark.compression = PNG_TEXT_COMPRESSION_NONE;
    mark.key = const_cast<char*>(kDisplayMarkKey);
    mark.text = const_cast<char*>(kDisplayMarkText);
    png_set_text(png_, info_, &mark, 1);
    png_write_info(png_, info_);
    return {};
}

std::string PngStream::write(const Canvas& band)
{
    if (!png_)
        return "cannot write " + path_;
    return writeRows(band);
}

std::string PngStream::writeRows(const Canvas& band)
{
    if (setjmp(errors_->jump))
        return refuse(errors_->message);
    for (int y = 0; y < band.height; ++y)
        png_write_row(png_, band.rgb.data() + size_t(y) * size_t(band.width) * 3);
    return {};
}

std::string PngStream::endImage()
{
    if (setjmp(errors_->jump))
        return refuse(errors_->message);
    png_write_end(png_, info_);
    png_destroy_write_struct(&png_, &info_);
    return {};
}

std::string PngStream::finish()
{
    if (!png_)
        return "cannot write " + path_;
    if (std::string error = endImage(); !error.empty())
        return error;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed)
        return refuse("cannot write " + path_ + ": " + std::strerror(errno));
    // A picture put at the name while this one was drawn is the user's.
    if (std::error_code error; std::filesystem::exists(path_, error) && !writtenByDisplay(path_))
        return refuse("cannot write " + path_ + ": a file was put there meanwhile; " + displayReplaceRefusal(path_));
    if (std::string error = output_->commit(); !error.empty())
        return refuse("cannot write " + path_ + ": " + error);
    return {};
}

std::string writePng(const Canvas& canvas, const std::string& path)
{
    PngStream png;
    std::string error = png.open(path, canvas.width, canvas.height);
    if (error.empty())
        error = png.write(canvas);
    return error.empty() ? png.finish() : error;
}
