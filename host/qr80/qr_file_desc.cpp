// File descriptors: the analyzers are asked in turn (plug-ins, then the built-in readers),
// the first that claims the file makes a reader, and the reader's attributes describe the
// image. Images over a file pull its tiles band by band.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"
#include "host/qr80/qr_plugin.h"
#include "host/qr80/qr_plugins_p.h"

namespace {
std::atomic<long long> g_bytesRead{0};
}

long long hosttest::engineFileBytesRead() { return g_bytesRead; }

QrFileObject::QrFileObject(const char* path) : path_(strdup(path ? path : "")) {}
QrFileObject::~QrFileObject()
{
    if (fd_ >= 0)
        ::close(fd_);
    std::free(path_);
}
std::int32_t QrFileObject::reserved2() { return 0; }
std::int32_t QrFileObject::reserved3() { return 0; }
std::int32_t QrFileObject::reserved4() { return 0; }
std::int32_t QrFileObject::reserved5() { return 0; }
std::int32_t QrFileObject::reserved6() { return 0; }
std::int32_t QrFileObject::reserved7() { return 0; }
std::int32_t QrFileObject::reserved9() { return 0; }
std::int32_t QrFileObject::reserved10() { return 0; }
std::int32_t QrFileObject::reserved11() { return 0; }
std::int32_t QrFileObject::reserved13() { return 0; }
std::int32_t QrFileObject::reserved14() { return 0; }
std::int32_t QrFileObject::reserved15() { return 0; }
std::int32_t QrFileObject::reserved16() { return 0; }
const char* QrFileObject::path() { return path_; }

int QrFileObject::descriptor()
{
    if (fd_ >= 0 || !path_)
        return fd_;
    // Not blocking: a pipe or device put under the name is not waited for, only refused.
    const int fd = ::open(path_, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        fd_ = fd;
    else if (fd >= 0)
        ::close(fd);
    return fd_;
}

std::int32_t QrFileObject::read(std::int64_t offset, void* buffer, std::int32_t length)
{
    if (offset < 0 || length <= 0 || !buffer || descriptor() < 0)
        return 0;
    std::int32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, size_t(length - done), offset + done);
        if (n <= 0)
            break;
        done += std::int32_t(n);
    }
    g_bytesRead += done;
    return done;
}

std::int64_t QrFileObject::fileSize()
{
    struct stat st {};
    if (descriptor() < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

namespace {

// A tile of more bytes than this is refused.
constexpr std::int64_t kMaxTileBytes = std::int64_t(64) << 20;

std::int32_t attribute(QrFileReader& reader, std::int32_t tag, std::int32_t fallback)
{
    std::int32_t value = fallback;
    return reader.getAttribute(tag, &value) ? value : fallback;
}

// What a reader says of its image, checked.
struct Layout {
    QrSize size;
    QrPixTyp type = qrPixTypAny;
    CsSpace space;
    std::int32_t bitsPerSample = 0, samplesPerPixel = 0;
    std::int32_t tileWidth = 0, tileHeight = 0, tileRowBytes = 0;
    // What one tile may take: the rows of the tile, or more where the reader's byte counts
    // say so.
    std::int64_t tileBytes = 0;
    std::uint32_t tilesAcross = 0, tilesDown = 0;

    bool read(QrFileReader& reader)
    {
        size = {attribute(reader, 256, 0), attribute(reader, 257, 0)};
        bitsPerSample = attribute(reader, 258, 0);
        samplesPerPixel = attribute(reader, 277, 1);
        tileWidth = attribute(reader, 322, size.width);
        tileHeight = attribute(reader, 323, size.height);
        const char* compression = nullptr;
        if (reader.getAttribute(259, &compression) && (!compression || std::strcmp(compression, "UNCOMPRESSED") != 0))
            return false;
        if (size.width <= 0 || size.height <= 0 || tileWidth <= 0 || tileHeight <= 0)
            return false;
        if (bitsPerSample == 1 && samplesPerPixel == 1) {
            type = qrPixTyp1;
            space = csBitonal;
        } else if (bitsPerSample == 8 && samplesPerPixel == 1) {
            type = qrPixTyp8;
            space = csGray;
            const CsRgb8* palette = nullptr;
            const std::int32_t entries = attribute(reader, 16890, 0);
            if (reader.getAttribute(320, &palette) && palette && entries >= 1 && entries <= 256) {
                std::unique_ptr<CsSpace> indexed(csSpaceRepConstructor1(csRgb, entries, 0, palette, 0));
                if (!indexed)
                    return false;
                space = *indexed;
            }
        } else if (bitsPerSample == 8 && samplesPerPixel == 4) {
            std::int32_t extra = 1;
            type = reader.getAttribute(338, &extra) && extra == 0 ? qrPixTypRgb : qrPixTypRgba;
            space = csRgb;
        } else {
            return false;
        }
        tileRowBytes = qrBytesPerRow(type, tileWidth);
        tilesAcross = std::uint32_t((std::int64_t(size.width) + tileWidth - 1) / tileWidth);
        tilesDown = std::uint32_t((std::int64_t(size.height) + tileHeight - 1) / tileHeight);
        if (tileRowBytes <= 0 || std::int64_t(tileRowBytes) * tileHeight > kMaxTileBytes)
            return false;
        // Bits of tiles side by side must start on a byte.
        if (type == qrPixTyp1 && tilesAcross > 1 && tileWidth % 8 != 0)
            return false;
        const std::int64_t tiles = std::int64_t(tilesAcross) * tilesDown;
        if (tiles >= (std::int64_t(1) << 31))
            return false;
        tileBytes = std::int64_t(tileRowBytes) * tileHeight;
        const std::uint32_t* counts = nullptr;
        if (reader.getAttribute(279, &counts) && counts)
            for (std::int64_t t = 0; t < tiles; ++t)
                tileBytes = std::max<std::int64_t>(tileBytes, counts[t]);
        return tileBytes <= kMaxTileBytes;
    }
};

struct Opened {
    // Declared first, gone last: the plug-in's code outlives its reader.
    std::shared_ptr<const QrAnalyzerSlot> analyzer;
    std::unique_ptr<QrFileObject> file;
    std::unique_ptr<QrFileReader> reader;
    Layout layout;
};

// Opens the file with the analyzer and reads its layout at the resolution of the width
// (-1 full); false when the file cannot be read.
bool openWith(const std::shared_ptr<const QrAnalyzerSlot>& analyzer, std::int32_t width, Opened& opened)
{
    opened.analyzer = analyzer;
    opened.reader.reset(analyzer->analyzer->createReader(opened.file.get()));
    if (!opened.reader || opened.reader->open(0) != 1)
        return false;
    // Readers of one resolution do not take the tag; they serve the one they have.
    opened.reader->setAttribute(256, &width);
    return opened.layout.read(*opened.reader);
}

// Identifies and opens the file. Status 22 when no analyzer knows the file, 3 when the one
// that does cannot read it.
int openFile(const char* path, Opened& opened)
{
    opened.file = std::make_unique<QrFileObject>(path);
    if (opened.file->fileSize() < 0)
        return 22;
    for (const std::shared_ptr<const QrAnalyzerSlot>& analyzer : qr80::analyzers()) {
        if (analyzer->analyzer->identifyFile(opened.file.get(), 0) == 2)
            return openWith(analyzer, -1, opened) ? 0 : 3;
    }
    return 22;
}

// The rows of a file, read band by band: each band is a row of tiles.
class FileFilter : public QrFilter {
public:
    explicit FileFilter(Opened opened) : QrFilter(0), opened_(std::move(opened))
    {
        const Layout& l = opened_.layout;
        init(l.size, l.type, l.space);
        // A band of one tile whose rows are the image's is read in place.
        inPlace_ = l.tilesAcross == 1 && l.tileRowBytes == bytesPerRow() &&
                   l.tileBytes == std::int64_t(l.tileRowBytes) * l.tileHeight;
    }

    QrBuffer* produceRow() override
    {
        const Layout& l = opened_.layout;
        const std::int32_t y = size().height - rowsRemaining();
        const std::int32_t band = y / l.tileHeight;
        if (band != loadedBand_ && !loadBand(band))
            return nullptr;
        // The row is handed out where it lies in the band, which stays until the next band.
        row_.emplace(bytesPerRow(), band_.data() + size_t(y - band * l.tileHeight) * size_t(bytesPerRow()));
        return &*row_;
    }

    int processRestore() override
    {
        loadedBand_ = -1;
        return 0;
    }

private:
    // A tile that fails leaves no band behind, nor does a tile a reader answers without
    // writing show what the one before held.
    bool loadBand(std::int32_t band)
    {
        const Layout& l = opened_.layout;
        loadedBand_ = -1;
        // Made by the first band: an image only kept, never read, holds no band.
        try {
            band_.resize(size_t(bytesPerRow()) * size_t(l.tileHeight));
            if (!inPlace_)
                tile_.resize(size_t(l.tileBytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        const std::int32_t rows = std::min(l.tileHeight, l.size.height - band * l.tileHeight);
        if (inPlace_) {
            std::fill(band_.begin(), band_.end(), 0);
            if (opened_.reader->readTile(std::uint32_t(band), band_.data()) != 1)
                return false;
            loadedBand_ = band;
            return true;
        }
        for (std::uint32_t across = 0; across < l.tilesAcross; ++across) {
            const std::uint32_t index = std::uint32_t(band) * l.tilesAcross + across;
            std::fill(tile_.begin(), tile_.end(), 0);
            if (opened_.reader->readTile(index, tile_.data()) != 1)
                return false;
            const std::int32_t x0 = std::int32_t(across) * l.tileWidth;
            const std::int32_t at = pixTyp() == qrPixTyp1 ? x0 / 8 : x0 * (pixTyp() == qrPixTyp8 ? 1 : 4);
            const std::int32_t bytes = std::min(l.tileRowBytes, bytesPerRow() - at);
            for (std::int32_t r = 0; r < rows; ++r)
                std::memcpy(band_.data() + size_t(r) * size_t(bytesPerRow()) + size_t(at),
                            tile_.data() + size_t(r) * size_t(l.tileRowBytes), size_t(bytes));
        }
        loadedBand_ = band;
        return true;
    }

    Opened opened_;
    std::vector<std::uint8_t> band_, tile_;
    std::optional<QrBuffer> row_;
    std::int32_t loadedBand_ = -1;
    bool inPlace_ = false;
};

}  // namespace

QrFileDesc::QrFileDesc() = default;
QrFileDesc::~QrFileDesc() = default;

QrFileDesc* qrFileDescConstructor2(const char* fileName, std::int32_t, std::int32_t)
{
    if (!fileName)
        return nullptr;
    std::unique_ptr<QrFileDesc> desc(new (std::nothrow) QrFileDesc);
    if (!desc)
        return nullptr;
    desc->path_ = fileName;
    Opened opened;
    desc->status_ = openFile(fileName, opened);
    if (desc->status_ == 0) {
        const Layout& l = opened.layout;
        QrFileReader& reader = *opened.reader;
        const char* typeName = opened.analyzer->analyzer->getTypeName();
        desc->analyzer_ = opened.analyzer;
        desc->typeName_ = typeName ? typeName : "";
        desc->size_ = l.size;
        desc->type_ = l.type;
        desc->space_ = l.space;
        std::int32_t bits = l.bitsPerSample, samples = l.samplesPerPixel;
        reader.getAttribute(16891, &bits);
        reader.getAttribute(16892, &samples);
        desc->bitsPerSample_ = bits;
        desc->samplesPerPixel_ = samples;
        const std::int32_t photometric = l.type == qrPixTyp8 && l.space.isIndexed() ? 3 : l.type >= qrPixTypRgb ? 2 : 1;
        desc->photometric_ = attribute(reader, 262, photometric);
        desc->resolutionUnit_ = attribute(reader, 296, 1);
        desc->xResolution_ = attribute(reader, 282, 0) / 1000.0;
        desc->yResolution_ = attribute(reader, 283, 0) / 1000.0;
    }
    return desc.release();
}

Qrf* QrFileDesc::newReader(std::int32_t width) const
{
    if (status_ != 0 || !analyzer_)
        return nullptr;
    Opened opened;
    opened.file = std::make_unique<QrFileObject>(path_.c_str());
    if (!openWith(analyzer_, width, opened))
        return nullptr;
    try {
        auto filter = std::make_unique<FileFilter>(std::move(opened));
        return filter->isValid() ? filter.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QrImg* QrFileDesc::image(std::int32_t width) const { return qrImgRepConstructor3(newReader(width), qrSizeAny, 0); }
