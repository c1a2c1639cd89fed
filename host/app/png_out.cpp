// The display's PNG output through libpng. libpng reports errors by leaving through the
// error function; the function jumps back here, and the half-written file is removed.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/app/display.h"

namespace {

struct ErrorState {
    std::jmp_buf jump;
    char message[256] = "";
};

void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "libpng error");
    std::longjmp(state->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Writes the rows to an open stream; an error text or empty. Kept free of objects with
// destructors, since libpng's errors jump out of the calls.
std::string writeRows(const Canvas& canvas, std::FILE* file)
{
    ErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png)
        return "libpng cannot start";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "libpng cannot start";
    }
    if (setjmp(state.jump)) {
        png_destroy_write_struct(&png, &info);
        return state.message;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(canvas.width), png_uint_32(canvas.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < canvas.height; ++y)
        png_write_row(png, canvas.rgb.data() + size_t(y) * size_t(canvas.width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace

std::string writePng(const Canvas& canvas, const std::string& path)
{
    if (path.empty())
        return "no output file";
    // A name of our own beside the target, so the rename stays on one file system.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write " + path;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return "cannot write " + path;
    }
    std::string error = writeRows(canvas, file);
    if (std::fflush(file) != 0 || std::ferror(file))
        error = error.empty() ? "cannot write " + path : error;
    if (std::fclose(file) != 0 && error.empty())
        error = "cannot write " + path;
    // mkstemp makes the file private; the picture is an ordinary output file.
    if (error.empty()) {
        mode_t mask = umask(0);
        umask(mask);
        chmod(temporary.c_str(), 0666 & ~mask);
    }
    if (error.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = "cannot write " + path;
    if (!error.empty())
        ::unlink(temporary.c_str());
    return error;
}
