/*
 * Writes frames as consecutive netpbm images to a newly created file or to a caller's stream.
 * writeFrame checks the frame's description against the row iterator, puts a header, then reads,
 * encodes and puts one row at a time. m_written follows the length of the output and m_committed
 * marks the end of the last complete image, so that a file can be cut back when a frame fails or
 * stops early. Without a stream, openFile must succeed before the first writeFrame.
 */
#include "tests/support/pnm_write_file_p.h"

#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "tests/support/test_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace PixaTest {
namespace {

using Attributes = Pixa::DataModelAttributes;

// Stored bytes of one row of the image.
size_t storedRowBytes(PnmKind kind, int width)
{
    switch (kind) {
    case PnmKind::kBitmap:
        return (size_t(width) + 7) / 8;
    case PnmKind::kGray8:
        return size_t(width);
    case PnmKind::kGray16:
        return 2 * size_t(width);
    case PnmKind::kRgb:
        break;
    }
    return 3 * size_t(width);
}

// One packed library row into the file's samples.
void encodeRow(PnmKind kind, int width, int maxValue, const uint8_t* in, uint8_t* out)
{
    const size_t n = size_t(width);
    switch (kind) {
    case PnmKind::kBitmap: {
        // 1 is black in the library and in PBM; bits after the last pixel stay 0.
        const size_t bytes = (n + 7) / 8;
        std::memcpy(out, in, bytes);
        // Input bits past the last pixel may hold anything, so they are masked off. A width of 10
        // leaves 2 pixels in the last byte, and the mask 0xC0 keeps just those.
        if (n % 8)
            out[bytes - 1] &= uint8_t(0xFF << (8 - n % 8));
        break;
    }
    case PnmKind::kGray8:
        std::memcpy(out, in, n);
        break;
    case PnmKind::kGray16:
        for (size_t i = 0; i < n; ++i) {
            uint16_t value;
            std::memcpy(&value, in + 2 * i, 2);
            // A sample must not exceed the maximum stated in the header. With a maximum of 4095, a
            // value of 5000 is stored as 4095, in the bytes 0x0F 0xFF.
            value = std::min<uint16_t>(value, uint16_t(maxValue));
            out[2 * i] = uint8_t(value >> 8);
            out[2 * i + 1] = uint8_t(value);
        }
        break;
    case PnmKind::kRgb:
        // The fourth byte of each library pixel is skipped, as the file holds three samples.
        for (size_t i = 0; i < n; ++i)
            std::memcpy(out + 3 * i, in + 4 * i, 3);
        break;
    }
}

std::string headerOf(PnmKind kind, int width, int height, int maxValue)
{
    const char* magic = kind == PnmKind::kBitmap ? "P4" : kind == PnmKind::kRgb ? "P6" : "P5";
    // The last newline, here or after the maximum, is the single blank that scanImage consumes
    // before the raster. Nothing else may come between the two.
    std::string header = std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    if (kind != PnmKind::kBitmap)
        header += std::to_string(maxValue) + "\n";
    return header;
}

}  // namespace

// Maps a data model to the file's kind and maximum. On false, kind is left unset and must not be
// used. Gray 8-bit models pass with whatever bitsUsed they have, generic ones just with 8.
bool pnmFormatFor(int dataModelType, int storageBits, int bitsUsed, PnmKind& kind, int& maxValue)
{
    maxValue = 255;
    if (dataModelType == Attributes::kBitonalModel && storageBits == 1) {
        kind = PnmKind::kBitmap;
        maxValue = 1;
    } else if (storageBits == 8 && (dataModelType == Attributes::kGrayModel ||
                                    (dataModelType == Attributes::kGeneric && bitsUsed == 8))) {
        kind = PnmKind::kGray8;
    } else if (dataModelType == Attributes::kGeneric && storageBits == 16 && bitsUsed >= 9 && bitsUsed <= 16) {
        kind = PnmKind::kGray16;
        // 12 used bits give 4095. Starting at 9 bits keeps the maximum at 511 or more, above the
        // 255 up to which a reader expects one byte a sample.
        maxValue = (1 << bitsUsed) - 1;
    } else if (dataModelType == Attributes::kRgbModel && storageBits == 32 && (bitsUsed == 24 || bitsUsed == 32)) {
        kind = PnmKind::kRgb;
    } else {
        return false;
    }
    return true;
}

bool pnmSizeFits(int width, int height)
{
    // The same width limit as the scanner's kMaxPnmWidth; if the two differed, an image written
    // here could be rejected as damaged on reading.
    return width >= 1 && height >= 1 && width <= (std::numeric_limits<int32_t>::max() - 7) / 4;
}

void PnmWriteFrame::setSize(int height, int width)
{
    m_height = height;
    m_width = width;
}

void PnmWriteFrame::setDataModelType(int type)
{
    m_type = type;
}

void PnmWriteFrame::setBitsPerPixel(int bits)
{
    m_storageBits = bits;
}

void PnmWriteFrame::setBitsUsed(int bits)
{
    m_bitsUsed = bits;
}

void PnmWriteFrame::setNumPaletteEntries(int) {}

void PnmWriteFrame::setPalette(const unsigned char*) {}

Pixa::FormatCodecPropertySetIterator* PnmWriteFrame::newPropertySetIterator()
{
    return new Pixa::FormatCodecPropertySetIterator();
}

Pixa::FormatCodecPropertyInterface* PnmWriteFrame::getProperty(const Pixa::StringBuffer&)
{
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* PnmWriteFrame::getPropertyByKind(int)
{
    return nullptr;
}

bool PnmWriteFrame::setProperty(const Pixa::FormatCodecPropertyInterface&)
{
    return false;
}

void PnmWriteFrame::resetProperties() {}

// The setters store their values unchecked; this is where size and format are tested, and
// checkFrame refuses a frame that fails.
bool PnmWriteFrame::isComplete()
{
    PnmKind kind;
    int maxValue;
    return pnmSizeFits(m_width, m_height) && format(kind, maxValue);
}

bool PnmWriteFrame::format(PnmKind& kind, int& maxValue) const
{
    return pnmFormatFor(m_type, m_storageBits, m_bitsUsed, kind, maxValue);
}

PnmWriteFile::PnmWriteFile(PnmTestCodec* codec, Pixa::DataStreamInterface* stream)
    : m_codec(codec), m_stream(stream)
{
}

PnmWriteFile::~PnmWriteFile()
{
    // A stream writer has no descriptor and leaves here, since the stream belongs to the caller.
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // A file without one complete image is removed rather than left empty.
    if (m_framesWritten == 0)
        ::unlink(m_path.c_str());
}

Pixa::WriteImageFileFrameInterface* PnmWriteFile::createFrame()
{
    return new PnmWriteFrame();
}

Pixa::ImageFormatCodec* PnmWriteFile::formatCodec()
{
    return m_codec;
}

bool PnmWriteFile::openFile(const Pixa::FileSpecifier& file)
{
    const std::string path = pathOf(file);
    // A writer has one output for its whole life: a stream rules out a file, and a second file is
    // refused while the first is open.
    if (m_stream || m_fd >= 0 || path.empty())
        return false;
    // O_EXCL makes this fail when the path already exists, so an existing file is not overwritten,
    // and the destructor's unlink applies to a file that was created here.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return false;
    m_file = file;
    m_path = path;
    return true;
}

const Pixa::FileSpecifier& PnmWriteFile::fileSpecifier() const
{
    return m_file;
}

int PnmWriteFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier PnmWriteFile::getFile(int)
{
    return m_file;
}

int PnmWriteFile::writeFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows)
{
    // Runs before rows->start(), so a refused frame leaves the iterator untouched. It also makes
    // the cast below valid and lets the result of format() go unchecked, as isComplete() has
    // already had it succeed.
    checkFrame(frame, rows);
    const auto& description = static_cast<const PnmWriteFrame&>(*frame);
    PnmKind kind;
    int maxValue;
    description.format(kind, maxValue);
    bool complete = false;
    rows->start();
    try {
        const std::string header = headerOf(kind, description.width(), description.height(), maxValue);
        put(header.data(), header.size());
        complete = writeRows(description, kind, maxValue, *rows);
    } catch (...) {
        // Once started, the iterator is finished on every way out: here before the error goes on,
        // or below after the rows.
        rows->finish();
        discardPartialFrame();
        throw;
    }
    rows->finish();
    // An iterator that asks to stop is no error: the partial image is discarded and 0 frames are
    // reported.
    if (!complete) {
        discardPartialFrame();
        return 0;
    }
    // The mark moves just for a complete image; whatever lies after it is what discardPartialFrame
    // cuts off.
    m_committed = m_written;
    ++m_framesWritten;
    return 1;
}

void PnmWriteFile::checkFrame(Pixa::WriteImageFileFrameInterface* frame, Pixa::RowIteratorInterface* rows) const
{
    if (!frame || !rows)
        throwCodecError("NULL parameter", kNullParameter);
    auto* description = dynamic_cast<PnmWriteFrame*>(frame);
    if (!description)
        throwCodecError("Invalid Frame Attributes", kNullParameter);
    if (!description->isComplete())
        throwCodecError("Required Properties Not Set", kRequiredPropertiesNotSet);
    // Tested before the comparison below, so that an empty iterator gets its own error instead of
    // a mismatch.
    if (rows->rowLength() < 1 || rows->numRows() < 1)
        throwCodecError("Invalid RowIterator dimensions", kInvalidRowIteratorDimensions);
    if (rows->rowLength() != description->width() || rows->numRows() != description->height())
        throwCodecError("RowIterator-Set Parameters mismatch", kRowIteratorMismatch);
    if (!m_stream && m_fd < 0)
        throwCodecError("PnmTestCodec: no output file", kNoOutput);
}

// False when the iterator asked to stop before the last row.
bool PnmWriteFile::writeRows(const PnmWriteFrame& frame, PnmKind kind, int maxValue,
                             Pixa::RowIteratorInterface& rows)
{
    // Computed in 64 bits because width times 32 can exceed an int. At 1 bit a pixel, a width of
    // 10 needs 2 bytes.
    const int packedBytes = int((int64_t(frame.width()) * frame.storageBits() + 7) / 8);
    // The buffer must hold both what encodeRow reads and what the iterator says it delivers, so
    // the larger size counts.
    Pixa::DataBuffer in(std::max(packedBytes, rows.bytesPerRow()));
    std::vector<uint8_t> out(storedRowBytes(kind, frame.width()));
    for (int row = 0; row < frame.height(); ++row) {
        rows.readRow(in);
        encodeRow(kind, frame.width(), maxValue, in.data(), out.data());
        put(out.data(), out.size());
        // nextRow() is not called after the last row, so its answer there cannot turn a complete
        // image into a stopped one.
        if (row + 1 < frame.height() && !rows.nextRow())
            return false;
    }
    return true;
}

void PnmWriteFile::put(const void* bytes, size_t count)
{
    const auto* data = static_cast<const uint8_t*>(bytes);
    if (m_stream) {
        // The stream takes an int count, so a larger one is refused rather than narrowed.
        if (count > size_t(std::numeric_limits<int>::max()) || !m_stream->write(int(count), data))
            throwCodecError("PnmTestCodec: write error", kWriteFailed);
        m_written += int64_t(count);
        return;
    }
    while (count > 0) {
        const ssize_t n = ::write(m_fd, data, count);
        // A signal that interrupted the call before any byte was written is no failure, so the
        // write is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwCodecError("PnmTestCodec: write error", kWriteFailed);
        // write() may take fewer bytes than asked; the loop sends the rest. Counting each piece at
        // once lets discardPartialFrame see bytes written before a later failure.
        data += n;
        count -= size_t(n);
        m_written += n;
    }
}

// A file keeps only its complete images; what went to a stream cannot be taken back.
void PnmWriteFile::discardPartialFrame()
{
    if (m_fd < 0 || m_written == m_committed)
        return;
    // Truncating does not move the file position, so without the seek the next image would start
    // after a gap of zero bytes. With 100 bytes committed and 160 written, both length and
    // position go back to 100.
    if (::ftruncate(m_fd, off_t(m_committed)) == 0 && ::lseek(m_fd, off_t(m_committed), SEEK_SET) >= 0)
        m_written = m_committed;
}

}  // namespace PixaTest
