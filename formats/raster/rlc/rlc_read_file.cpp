/*
 * Turns an RLC file into a list of frames and decodes their rows of black runs. The read file
 * builds the list once, at construction, from the trailer's directory or, without a usable one,
 * from the file alone. Opening a frame reads size and orientation from the frame's own file, and a
 * row iterator opens that file again, so they share no handle. The side-file correlations are
 * shared: the read file lends them to frame 0. Rows have no index, so the iterator decodes forward
 * and goes back by starting over.
 */
#include "formats/raster/rlc/rlc_read_file.h"

#include "formats/framework/ccitt_bits_p.h"
#include "formats/framework/correlation_set.h"
#include "formats/framework/corrupt_image_p.h"
#include "formats/raster/kg4/kg4_properties.h"
#include "formats/raster/kg4/kg4_trailer.h"
#include "imaging/core/pipeline/data_buffer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

using PixaFormats::FileHandle;

FileHandle openFile(const Pixa::FileSpecifier& file)
{
    return PixaFormats::namesRealFile(file) ? FileHandle::openForReading(PixaFormats::nativePath(file)) : FileHandle();
}

// A referenced name as a file beside the RLC file unless it names a folder of its own.
Pixa::FileSpecifier referencedFile(const Pixa::FileSpecifier& rlcFile, const std::string& name)
{
    std::string path = name;
    // Names may be stored with backslashes: "sub\b.rlc" referenced from /scans/a.rlc becomes
    // /scans/sub/b.rlc.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path.front() != '/')
        path = (std::filesystem::path(PixaFormats::nativePath(rlcFile)).parent_path() / path).string();
    return PixaFormats::fileSpecifierFor(path);
}

}  // namespace

// A file that cannot be opened or identified leaves the frame list empty rather than failing:
// numFrames then gives 0 and openFrame null, which callers have to check.
RlcReadFile::RlcReadFile(Pixa::ImageFormatCodec* codec, const Pixa::FileSpecifier& file,
                         std::unique_ptr<Pixa::FormatCodecPropertySetIterator> correlations,
                         Pixa::FindFileInterface* finder)
    : m_codec(codec), m_file(file), m_correlations(std::move(correlations))
{
    // Nothing of a file that is no RLC file: its rows would be read as runs all the same.
    const FileHandle handle = openFile(file);
    if (!handle.isOpen() || codec->identifyFile(file, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return;
    PixaFormats::Trailer trailer;
    if (PixaFormats::readTrailer(handle, trailer) != PixaFormats::TrailerRead::kRead ||
        trailer.formatNumber != PixaFormats::kRlcFormatNumber) {
        // Without a readable RLC trailer the file is a single image, listed as directory entry 0.
        m_frames.push_back({file, 0});
        return;
    }
    for (size_t i = 0; i < trailer.entries.size(); ++i) {
        const PixaFormats::TrailerEntry& entry = trailer.entries[i];
        if (entry.type == 2) {
            // The directory position is kept beside the frame because skipped entries make the two
            // numberings differ: if the second of three entries names a file that is not found,
            // frame 1 has directory index 2.
            m_frames.push_back({file, int(i)});
            continue;
        }
        uint8_t record[PixaFormats::kReferenceRecordBytes];
        if (entry.type != 4 || !PixaFormats::insideFile(trailer, entry.offset, sizeof record) ||
            !handle.readExactly(entry.offset, record, sizeof record))
            continue;
        // A name that runs to the end of its record without its terminator names nothing.
        const char* name = reinterpret_cast<const char*>(record + 56);
        // The name field takes the record from byte 56 to its end, and strnlen keeps the search
        // inside it.
        const size_t length = strnlen(name, sizeof record - 56);
        if (length == sizeof record - 56 || length == 0)
            continue;
        const Pixa::FileSpecifier referenced = referencedFile(file, std::string(name, length));
        // The referenced file is only identified, its own references are not followed, so files
        // that reference each other cannot cause endless opening.
        if (m_codec->identifyFile(referenced, nullptr) == Pixa::ImageFormatCodec::kIdentified) {
            m_frames.push_back({referenced, int(i)});
            continue;
        }
        Pixa::FileSpecifier found;
        // With no finder, or one that finds nothing, the entry is dropped and later frames move
        // up.
        if (finder && finder->check(m_codec, file, referenced, found))
            m_frames.push_back({found, int(i)});
    }
}

RlcReadFile::~RlcReadFile() = default;

Pixa::ImageFormatCodec* RlcReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& RlcReadFile::fileSpecifier() const
{
    return m_file;
}

int RlcReadFile::numFiles()
{
    return int(m_frames.size());
}

Pixa::FileSpecifier RlcReadFile::getFile(int index)
{
    // An index outside the list gives the RLC file itself, not an empty specifier.
    return index >= 0 && size_t(index) < m_frames.size() ? m_frames[size_t(index)].file : m_file;
}

int RlcReadFile::numFrames()
{
    return int(m_frames.size());
}

Pixa::ReadImageFileFrameInterface* RlcReadFile::openFrame(int index)
{
    if (index < 0 || size_t(index) >= m_frames.size())
        return nullptr;
    const Frame& frame = m_frames[size_t(index)];
    // Frame 0 borrows the correlations, so it must not be used after this read file is destroyed.
    return new RlcReadFileFrame(m_file, frame.file, index, frame.directoryIndex,
                                index == 0 ? m_correlations.get() : nullptr);
}

RlcReadFileFrame::RlcReadFileFrame(const Pixa::FileSpecifier& rlcFile, const Pixa::FileSpecifier& frameFile,
                                   int index, int directoryIndex, Pixa::FormatCodecPropertySetIterator* correlations)
    : m_rlcFile(rlcFile),
      m_frameFile(frameFile),
      m_index(index),
      m_directoryIndex(directoryIndex),
      m_correlations(correlations)
{
    // If the file does not open or ends within its first four bytes, the frame stays 0 by 0 and
    // the side files are not read.
    const FileHandle handle = openFile(m_frameFile);
    uint8_t size[4];
    if (!handle.isOpen() || !handle.readExactly(0, size, sizeof size))
        return;
    m_lines = PixaFormats::bigEndian16At(size);
    m_pixelsPerLine = PixaFormats::bigEndian16At(size + 2);
    PixaFormats::Trailer trailer;
    uint8_t record[PixaFormats::kParameterRecordBytes];
    // The order of these tests matters: the index is compared with the directory's length before
    // the entry is touched, and the offset is checked before the record is read.
    if (PixaFormats::readTrailer(handle, trailer) == PixaFormats::TrailerRead::kRead &&
        trailer.formatNumber == PixaFormats::kRlcFormatNumber && size_t(m_directoryIndex) < trailer.entries.size() &&
        trailer.entries[size_t(m_directoryIndex)].type == 2 &&
        PixaFormats::insideFile(trailer, trailer.entries[size_t(m_directoryIndex)].offset, sizeof record) &&
        handle.readExactly(trailer.entries[size_t(m_directoryIndex)].offset, record, sizeof record)) {
        // Indexed by the stored value: 1 gives 6, 2 gives 2 and 3 gives 5. Any other value gives
        // 0, as does a missing record.
        static constexpr int kCodes[] = {0, 6, 2, 5};
        const int stored = PixaFormats::int16At(record + 52);
        m_orientation = stored >= 1 && stored <= 3 ? kCodes[stored] : 0;
    }
    // Comes after the size is read, because the side files are read against the image's lines and
    // width.
    PixaFormats::readSideFiles(m_correlations, {m_lines, m_pixelsPerLine});
}

RlcReadFileFrame::~RlcReadFileFrame() = default;

int RlcReadFileFrame::frameNumber()
{
    return m_index;
}

void RlcReadFileFrame::getSize(int& height, int& width)
{
    height = m_lines;
    width = m_pixelsPerLine;
}

int RlcReadFileFrame::dataModelType()
{
    return Pixa::DataModelAttributes::kBitonalModel;
}

Pixa::DataModelAttributes::PixelType RlcReadFileFrame::pixelType()
{
    return Pixa::DataModelAttributes::kOneBit;
}

int RlcReadFileFrame::bitsPerPixel()
{
    return 1;
}

int RlcReadFileFrame::orientation()
{
    return m_orientation;
}

int RlcReadFileFrame::numPaletteEntries()
{
    return 0;
}

void RlcReadFileFrame::getPalette(int, unsigned char*) {}

Pixa::RowIteratorInterface* RlcReadFileFrame::createRowIterator()
{
    return new RlcRowIteratorUC_1_1(m_frameFile, m_lines, m_pixelsPerLine);
}

bool RlcReadFileFrame::isTiled(int&, int&)
{
    return false;
}

Pixa::FormatCodecPropertySetIterator* RlcReadFileFrame::createPropertySetIterator()
{
    // Properties are looked up in the file that was opened, by directory entry, even when the rows
    // come from a referenced file. The set is built anew on each call, and both property getters
    // search such a fresh one.
    auto* set = new RlcPropertySetIterator(m_rlcFile, m_directoryIndex, m_index == 0);
    PixaFormats::appendValidCorrelations(m_correlations, *set);
    return set;
}

Pixa::FormatCodecPropertyInterface* RlcReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    return PixaFormats::takePropertyNamed(createPropertySetIterator(), name);
}

Pixa::FormatCodecPropertyInterface* RlcReadFileFrame::getPropertyByKind(int propertyId)
{
    return PixaFormats::takePropertyOfId(createPropertySetIterator(), propertyId);
}

RlcRowIteratorUC_1_1::RlcRowIteratorUC_1_1(const Pixa::FileSpecifier& file, int32_t lines, int32_t pixelsPerLine)
    : m_file(openFile(file)), m_lines(lines), m_pixelsPerLine(pixelsPerLine)
{
}

RlcRowIteratorUC_1_1::~RlcRowIteratorUC_1_1() = default;

int RlcRowIteratorUC_1_1::bytesPerRow()
{
    // Rounds up to whole bytes: 17 pixels take 3.
    return (m_pixelsPerLine + 7) / 8;
}

void RlcRowIteratorUC_1_1::readRow(Pixa::DataBuffer& row)
{
    const int32_t rowBytes = bytesPerRow();
    // nextRow moves on without a limit and returns true even past the end, so the range is
    // enforced here.
    if (!row.data() || m_row < 0 || m_row >= m_lines)
        PixaFormats::throwCorruptImage();
    m_decoded.resize(size_t(rowBytes));
    uint8_t* decoded = m_decoded.data();
    // Asking for the same row again also starts over: after row 5, a request for row 2 decodes
    // rows 0, 1 and 2 from byte 4. Clearing the damage lets rows ahead of a bad one be read again.
    if (m_row <= m_rowRead) {
        // Rows are stored one after the other: an earlier row starts the file over.
        m_position = 4;
        m_rowRead = -1;
        m_damaged = false;
    }
    // Runs with a gap between them number at most half the width, rounded up: 3 in a row of 5
    // pixels.
    const int32_t mostRuns = (m_pixelsPerLine + 1) / 2;
    // Skipped rows are decoded too, since the run count of each is what tells where the next one
    // begins.
    for (; m_rowRead < m_row; ++m_rowRead) {
        std::memset(decoded, 0, size_t(rowBytes));
        uint8_t count[2];
        // Damage sticks, because the start of the following row is no longer known. The loop still
        // counts on to the requested row and the failure is raised after it.
        if (m_damaged || !m_file.readExactly(m_position, count, 2)) {
            m_damaged = true;
            continue;
        }
        const int32_t runs = PixaFormats::bigEndian16At(count);
        m_runs.resize(size_t(4 * runs));
        if (runs > mostRuns || !m_file.readExactly(m_position + 2, m_runs.data(), m_runs.size())) {
            m_damaged = true;
            continue;
        }
        m_position += 2 + 4 * int64_t(runs);
        int32_t previous = 0;
        for (int32_t i = 0; i < runs && !m_damaged; ++i) {
            const int32_t a = PixaFormats::bigEndian16At(m_runs.data() + 4 * i);
            const int32_t b = PixaFormats::bigEndian16At(m_runs.data() + 4 * i + 2);
            // Pairs ascend and stay inside the row; anything else is damage.
            if (a < previous || a > b || b > m_pixelsPerLine) {
                m_damaged = true;
                break;
            }
            // Columns count from the right, so the span is mirrored: at width 16 the pair (4, 8)
            // blackens 4 pixels from column 8 on the left.
            PixaFormats::ccitt::setSpan(decoded, m_pixelsPerLine - b, b - a);
            previous = b;
        }
    }
    // A row the file does not hold whole is not the file's: the read fails rather than
    // show it white.
    if (m_damaged)
        PixaFormats::throwCorruptImage();
    // Bytes of a longer buffer beyond the row are left as they were.
    std::memcpy(row.data(), decoded, size_t(std::clamp(row.numBytes(), 0, rowBytes)));
}

bool RlcRowIteratorUC_1_1::nextRow()
{
    ++m_row;
    return true;
}

int RlcRowIteratorUC_1_1::numRows()
{
    return m_lines;
}

int RlcRowIteratorUC_1_1::rowLength()
{
    return m_pixelsPerLine;
}

void RlcRowIteratorUC_1_1::start()
{
    m_row = 0;
}

void RlcRowIteratorUC_1_1::finish() {}
