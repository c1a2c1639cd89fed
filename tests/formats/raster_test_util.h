#pragma once
// Helpers of the BMP, PCX and Targa codec tests: fixtures made by other programs, frames
// opened through a codec, their rows turned into RGB pixels, and the pixels another
// program decodes from the same file, as the oracle.

#include "formats/framework/file_handle.h"
#include "formats_test_util.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <gtest/gtest.h>

#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace raster_test {

using Bytes = std::vector<uint8_t>;

// Red, green, blue per pixel, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes rgb;

    bool operator==(const RgbImage&) const = default;
    const uint8_t* pixel(int x, int y) const { return &rgb[3 * (size_t(y) * size_t(width) + size_t(x))]; }
    RgbImage crop(int x0, int y0, int x1, int y1) const
    {
        RgbImage out{x1 - x0 + 1, y1 - y0 + 1, {}};
        for (int y = y0; y <= y1; ++y)
            out.rgb.insert(out.rgb.end(), pixel(x0, y), pixel(x1, y) + 3);
        return out;
    }
};

inline std::ostream& operator<<(std::ostream& out, const RgbImage& image)
{
    return out << image.width << " x " << image.height << " pixels";
}

// Runs a fixture command; fails the test when it fails.
inline bool make(const std::string& command)
{
    const bool ok = formats_test::runCommand("(" + command + ")").has_value();
    EXPECT_TRUE(ok) << command;
    return ok;
}

// A binary PPM (P6, maxval 255) read from text.
inline std::optional<RgbImage> parsePpm(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    RgbImage image;
    in >> magic >> image.width >> image.height >> maxval;
    if (magic != "P6" || maxval != 255 || image.width < 1 || image.height < 1)
        return std::nullopt;
    in.get();
    image.rgb.resize(3 * size_t(image.width) * size_t(image.height));
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    return in ? std::optional<RgbImage>(image) : std::nullopt;
}

// What a command that writes a PPM to its standard output decodes; "%s" in the command
// stands for the quoted file.
inline std::optional<RgbImage> decodedBy(const std::string& command, const std::string& file)
{
    std::string line = command;
    line.replace(line.find("%s"), 2, "'" + file + "'");
    const auto out = formats_test::runCommand(line);
    return out ? parsePpm(*out) : std::nullopt;
}

inline std::optional<RgbImage> pillowPixels(const std::string& file)
{
    return decodedBy("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                     "im.convert('RGB').save(sys.stdout.buffer, 'PPM')\" %s",
                     file);
}

inline std::optional<RgbImage> magickPixels(const std::string& file)
{
    return decodedBy("/usr/bin/convert %s -depth 8 ppm:-", file);
}

// A frame opened through a codec, with the read file it borrows from.
struct Frame {
    std::unique_ptr<Pixa::ReadImageFileInterface> file;
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame;
};

inline Frame openFrame(Pixa::ImageFormatCodec& codec, const std::string& path)
{
    Frame f;
    f.file.reset(codec.openForRead(formats_test::pathSpecifier(path)));
    if (f.file)
        f.frame.reset(f.file->openFrame(0));
    return f;
}

// Every delivered row of the iterator's region, each as the iterator fills a buffer of
// the library's size for it.
inline std::vector<Bytes> readRows(Pixa::RowIteratorInterface& rows)
{
    std::vector<Bytes> out;
    rows.start();
    Pixa::DataBuffer buffer(std::max(rows.bytesPerRow(), 1));
    for (int i = 0; i < rows.numRows(); ++i) {
        std::fill(buffer.data(), buffer.data() + buffer.numBytes(), 0);
        rows.readRow(buffer);
        out.emplace_back(buffer.data(), buffer.data() + buffer.numBytes());
        if (i + 1 < rows.numRows())
            rows.nextRow();
    }
    rows.finish();
    return out;
}

// Delivered rows as RGB: 32-bit pixels as they are, bytes through the frame's palette
// (gray levels as they are), bits as black (1) and white (0).
inline RgbImage toRgb(Pixa::ReadImageFileFrameInterface& frame, const std::vector<Bytes>& rows, int width)
{
    using A = Pixa::DataModelAttributes;
    RgbImage image{width, int(rows.size()), {}};
    const int entries = frame.numPaletteEntries();
    Bytes palette(3 * size_t(std::max(entries, 0)));
    if (entries > 0)
        frame.getPalette(entries, palette.data());
    // Damaged files may claim large frames: the pixels are written in place, the frame
    // asked its layout once.
    const bool words = frame.pixelType() == A::kThirtyTwoBit, bits = frame.pixelType() == A::kOneBit;
    const bool gray = frame.dataModelType() == A::kGrayModel && frame.bitsPerPixel() == 8;
    const size_t last = size_t(std::max(entries - 1, 0));
    image.rgb.resize(rows.size() * size_t(std::max(width, 0)) * 3);
    uint8_t* rgb = image.rgb.data();
    for (const Bytes& row : rows)
        for (size_t x = 0; x < size_t(width); ++x, rgb += 3) {
            if (words) {
                std::copy_n(&row[4 * x], 3, rgb);
            } else if (bits) {
                std::fill_n(rgb, 3, (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
            } else if (gray) {
                std::fill_n(rgb, 3, row[x]);
            } else {
                std::copy_n(&palette[3 * std::min<size_t>(row[x], last)], 3, rgb);
            }
        }
    return image;
}

// The frame's whole image, or the region from (x0, y0) to (x1, y1), as RGB.
inline RgbImage framePixels(Pixa::ReadImageFileFrameInterface& frame, int x0 = 0, int y0 = 0, int x1 = -1,
                            int y1 = -1)
{
    int height = 0;
    int width = 0;
    frame.getSize(height, width);
    std::unique_ptr<Pixa::RowIteratorInterface> rows(frame.createRowIterator());
    if (!rows)
        return {};
    if (x1 >= 0) {
        auto* region = dynamic_cast<Pixa::SubRegionRowIteratorInterface*>(rows.get());
        if (!region)
            return {};
        region->setStart(y0, x0);
        region->setEnd(y1, x1);
        width = x1 - x0 + 1;
    }
    return toRgb(frame, readRows(*rows), width);
}

// Rows handed to a writer from memory: bytesPerRow bytes each.
class MemoryRows : public Pixa::RowIteratorInterface {
public:
    MemoryRows(int width, std::vector<Bytes> rows) : m_width(width), m_rows(std::move(rows)) {}
    int bytesPerRow() override { return m_rows.empty() ? 0 : int(m_rows[0].size()); }
    void readRow(Pixa::DataBuffer& row) override
    {
        const Bytes& source = m_rows[size_t(m_current)];
        std::copy_n(source.begin(), std::min<size_t>(source.size(), size_t(row.numBytes())), row.data());
    }
    bool nextRow() override { return ++m_current < int(m_rows.size()); }
    int numRows() override { return int(m_rows.size()); }
    int rowLength() override { return m_width; }
    void start() override { m_current = 0; }
    void finish() override {}

private:
    int m_width;
    std::vector<Bytes> m_rows;
    int m_current = 0;
};

// The first file of the list, cut at each of several lengths and with single bytes
// changed, for damage tests: each variant is written to `scratch` and handed to check.
template <class Check>
void forEachDamagedCopy(const std::string& source, const std::string& scratch, Check check)
{
    const std::string bytes = formats_test::readFile(source);
    const size_t n = bytes.size();
    for (size_t cut : {size_t(0), size_t(1), size_t(14), size_t(20), size_t(54), n / 3, n / 2, n - 1}) {
        if (cut >= n)
            continue;
        formats_test::writeFile(scratch, bytes.substr(0, cut));
        check(scratch);
    }
    for (size_t at = 0; at < std::min<size_t>(n, 200); at += 3)
        for (const char value : {'\0', '\xff', '\x80'}) {
            std::string changed = bytes;
            changed[at] = value;
            formats_test::writeFile(scratch, changed);
            check(scratch);
        }
}

// The error code of the library exception a call throws, or -1 when it throws none.
inline int errorCode(const std::function<void()>& call)
{
    const Pixa::PixaExceptionPtr e = Pixa::catchPixa(call);
    return e ? Pixa::errorOf(*e) : -1;
}

// A damaged file's pixels: read whole, or refused with the codec's corrupt-file error.
inline void expectPixelsOrCorrupt(Pixa::ReadImageFileFrameInterface& frame, int x0 = 0, int y0 = 0, int x1 = -1,
                                  int y1 = -1)
{
    const int code = errorCode([&] { framePixels(frame, x0, y0, x1, y1); });
    EXPECT_TRUE(code == -1 || code == Pixa::kCodecCorruptImage) << code;
}

// Runs call with files limited to `bytes`, so that writes beyond fail as on a full disk.
inline void withFileSizeLimit(rlim_t bytes, const std::function<void()>& call)
{
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    call();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
}

// What the tests of one codec share: a scratch folder, the codec, and files written,
// tested, opened and read through it.
template <class CodecType>
class CodecTest : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return m_folder.file(name); }
    std::string save(const std::string& name, const std::string& bytes) const
    {
        formats_test::writeFile(file(name), bytes);
        return file(name);
    }
    int identify(const std::string& path) { return m_codec.identifyFile(formats_test::pathSpecifier(path), nullptr); }
    Frame open(const std::string& path) { return openFrame(m_codec, path); }
    // The rows the frame's iterator delivers before the first it cannot, each cut to
    // `bytes`, and the code of that failure (-1 when every row is delivered).
    std::pair<std::vector<Bytes>, int> rowsUntilFailure(const std::string& path, size_t bytes)
    {
        std::vector<Bytes> out;
        Frame f = open(path);
        EXPECT_TRUE(f.frame) << path;
        if (!f.frame)
            return {out, -1};
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        const int code = errorCode([&] {
            Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
            rows->start();
            for (int y = 0; y < rows->numRows(); ++y, rows->nextRow()) {
                rows->readRow(row);
                out.emplace_back(row.data(), row.data() + std::min(bytes, size_t(row.numBytes())));
            }
        });
        return {out, code};
    }
    // The rows delivered before the first that fails, and the code of that failure, when
    // the file is cut to `size` bytes after its frame and iterator were made (a file being
    // copied, say).
    std::pair<size_t, int> rowsOfFileCutLater(const std::string& path, uintmax_t size)
    {
        Frame f = open(path);
        EXPECT_TRUE(f.frame) << path;
        if (!f.frame)
            return {0, -1};
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        std::filesystem::resize_file(path, size);
        size_t read = 0;
        const int code = errorCode([&] {
            Pixa::DataBuffer row(std::max(rows->bytesPerRow(), 1));
            rows->start();
            for (int y = 0; y < rows->numRows(); ++y, ++read, rows->nextRow())
                rows->readRow(row);
        });
        return {read, code};
    }
    // The rows the frame's iterator delivers, each cut to `bytes`.
    std::vector<Bytes> rowsOf(const std::string& path, size_t bytes)
    {
        Frame f = open(path);
        EXPECT_TRUE(f.frame) << path;
        if (!f.frame)
            return {};
        std::unique_ptr<Pixa::RowIteratorInterface> rows(f.frame->createRowIterator());
        std::vector<Bytes> out = readRows(*rows);
        for (Bytes& row : out)
            row.resize(bytes);
        return out;
    }

    formats_test::TemporaryFolder m_folder;
    CodecType m_codec;
};

}  // namespace raster_test
