#pragma once
// A picture file in place of a benchmark's own picture, so that a figure can be measured on
// pictures unlike it: VEXI_BENCH_PICTURE names a binary PNM (P5 gray or P6 RGB, 8 or 16
// bits), as ImageMagick, netpbm, GDAL or Pillow write it. Its pixels repeat across and down
// to whatever size the benchmark needs; a gray file gives the same level to every channel.
// A benchmark given a picture cannot know its results beforehand: it checks their size, not
// their checksums.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <limits>
#include <string>
#include <vector>

class PictureFile {
public:
    // The picture VEXI_BENCH_PICTURE names, read once; nullptr when none is named. A file
    // that cannot be read ends the program: a benchmark must not time its own picture
    // while its caller believes it timed another.
    static const PictureFile* given()
    {
        static const PictureFile* const picture = load();
        return picture;
    }

    // The rows of a band (see BandRows) that repeats every row of the picture when one is
    // given, else own; never more than the image's height.
    static int bandRows(int own, int imageHeight)
    {
        const PictureFile* picture = given();
        return picture ? (picture->height() < imageHeight ? picture->height() : imageHeight) : own;
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    const std::string& path() const { return m_path; }

    // The sample of channel c (0 to 2) at (x, y), repeated beyond the edges, as 0 to 1.
    double level(int x, int y, int c) const { return double(raw(x, y, c)) / m_maxval; }
    // The same as an 8-bit sample.
    uint8_t sample(int x, int y, int c) const { return uint8_t((raw(x, y, c) * 255 + m_maxval / 2) / m_maxval); }

private:
    unsigned raw(int x, int y, int c) const
    {
        const size_t at = (size_t(y % m_height) * size_t(m_width) + size_t(x % m_width)) * size_t(m_channels) +
                          size_t(m_channels == 3 ? c : 0);
        return m_samples[at];
    }

    static const PictureFile* load()
    {
        const char* path = std::getenv("VEXI_BENCH_PICTURE");
        if (!path || !*path)
            return nullptr;
        auto* picture = new PictureFile;
        if (!picture->read(path)) {
            std::fprintf(stderr, "VEXI_BENCH_PICTURE: %s is no binary PNM of 8 or 16 bits\n", path);
            std::exit(2);
        }
        std::printf("picture: %s, %d x %d, %s\n", path, picture->m_width, picture->m_height,
                    picture->m_channels == 3 ? "RGB" : "gray");
        return picture;
    }

    bool read(const char* path)
    {
        m_path = path;
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        in >> magic;
        m_width = int(headerNumber(in));
        m_height = int(headerNumber(in));
        m_maxval = unsigned(headerNumber(in));
        in.get();
        if (!in || (magic != "P5" && magic != "P6") || m_width <= 0 || m_height <= 0 || m_maxval == 0 ||
            m_maxval > 65535 || m_width > 65536 || m_height > 65536)
            return false;
        m_channels = magic == "P6" ? 3 : 1;
        const size_t count = size_t(m_width) * size_t(m_height) * size_t(m_channels);
        const size_t bytes = m_maxval > 255 ? 2 : 1;
        std::vector<unsigned char> stored(count * bytes);
        if (!in.read(reinterpret_cast<char*>(stored.data()), std::streamsize(stored.size())))
            return false;
        m_samples.resize(count);
        for (size_t n = 0; n < count; ++n)
            m_samples[n] = bytes == 2 ? uint16_t(stored[2 * n] << 8 | stored[2 * n + 1]) : stored[n];
        return true;
    }

    // The next number of the header, past blanks and comments ("#" to the end of the line,
    // as GIMP writes one); -1 when there is none.
    static long headerNumber(std::istream& in)
    {
        for (int c = in.peek(); in && (std::isspace(c) || c == '#'); c = in.peek()) {
            if (c == '#')
                in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            else
                in.get();
        }
        long number = -1;
        if (!(in >> number))
            return -1;
        return number;
    }

    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    unsigned m_maxval = 0;
    std::vector<uint16_t> m_samples;
};
