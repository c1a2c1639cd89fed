/*
 * Opens an image file or stream through a codec and holds the chain behind the selected frame:
 * codec, reader, frame and the frame's data model. A successful construction from a file has
 * identified it, opened a reader and tried to select frame 0. After that, openReader and openFrame
 * supply what a question needs, so a closed file is opened again on demand. Methods that read put
 * a KeptFile::Reading over m_kept in scope first, and the row providers they return are given
 * m_kept for their later reads. Pixels leave through such providers, which wrap the frame's row
 * iterator for the whole frame or for a region.
 */
#include "imaging/core/descriptors/file_read_descriptor_imp.h"

#include "imaging/core/codec/format_codec.h"
#include "imaging/core/codec/format_codec_property.h"
#include "imaging/core/codec/read_row_provider.h"
#include "imaging/core/codec/streaming_codec_p.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace Pixa {
namespace {

constexpr const char* kConstruct = "FileReadDescriptorImp::construct";

// Null when there is no session or the session has no finder; files are then opened with the
// codec's openForRead that takes none.
FindFileInterface* sessionFinder()
{
    ImagingServices* session = imagingServices();
    return session ? session->findFileInterface() : nullptr;
}

// The palette a frame announces, cut to the entries a palette model holds: a codec's
// count decides how many entries it writes, so it must never exceed the buffer.
std::unique_ptr<DataModel> paletteModelOf(ReadImageFileFrameInterface& frame)
{
    const int count = std::clamp(frame.numPaletteEntries(), 0, RgbPaletteModel::kMaxEntries);
    // Zero-filled, so entries the codec leaves unwritten come out as 0, 0, 0. Three bytes make an
    // entry: color 2 is taken from bytes 6 to 8.
    std::array<unsigned char, 3 * RgbPaletteModel::kMaxEntries> rgb{};
    if (count > 0)
        frame.getPalette(count, rgb.data());
    std::array<RgbColor, RgbPaletteModel::kMaxEntries> colors;
    for (int i = 0; i < count; ++i)
        colors[i] = RgbColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    return std::make_unique<RgbPaletteModel>(frame.bitsPerPixel(), count, colors.data());
}

// Never returns null: a type not listed gets a plain DataModel with the frame's own pixel type and
// depth. The gray and bitonal models take no depth from the frame.
std::unique_ptr<DataModel> dataModelOf(ReadImageFileFrameInterface& frame)
{
    switch (frame.dataModelType()) {
    case DataModelAttributes::kRgbModel:
        return std::make_unique<RgbModel>(frame.bitsPerPixel());
    case DataModelAttributes::kPaletteModel:
        return paletteModelOf(frame);
    case DataModelAttributes::kGrayModel:
        return std::make_unique<RgbGrayModel>();
    case DataModelAttributes::kBitonalModel:
        return std::make_unique<BitonalModel>();
    default:
        return std::make_unique<DataModel>(frame.pixelType(), frame.bitsPerPixel());
    }
}

// The inclusive last row or column of a run of count starting at first, kept within
// the int range; the iterators clamp it to the frame.
int lastOf(int first, int count)
{
    // Widened to 64 bits because the sum can pass the int range: first 2147483647 with count 2
    // gives 2147483648, which is cut back to 2147483647. In the plain case first 10 with count 5
    // gives 14, and a count of 0 gives an end before the start.
    const int64_t last = int64_t(first) + count - 1;
    return int(std::clamp<int64_t>(last, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The path a kept file goes by: the text FileHandle opens, for a path in narrow text.
std::string keptPathOf(const FileSpecifier& file)
{
    const StringBuffer& text = file.string();
    // An empty result stands for a specifier that is not a path, for wide text, and for text
    // missing or under two bytes long.
    if (file.kind() != FileSpecifier::kPath || text.encoding() == StringBuffer::kWide || !text.data() ||
        text.numBytes() < 2)
        return {};
    const auto* bytes = static_cast<const char*>(text.data());
    // The length stops at the first zero byte and never runs past the buffer, so text without a
    // terminator is taken whole.
    return std::string(bytes, strnlen(bytes, size_t(text.numBytes())));
}

}  // namespace

FileReadDescriptorImp::FileReadDescriptorImp() = default;

FileReadDescriptorImp::~FileReadDescriptorImp()
{
    // The frame may lean on its reader, so it goes first.
    m_dataModel.reset();
    m_file.reset();
    m_frame.reset();
    m_reader.reset();
}

// ---- construction ----------------------------------------------------------------------

void FileReadDescriptorImp::constructFrom(const FileReadDescriptorRep& rep)
{
    // Only a descriptor with a file can be copied, since the file name is what lets a copy open a
    // reader again by itself.
    const auto* other = dynamic_cast<const FileReadDescriptorImp*>(&rep);
    if (!other || other->m_streaming || !other->m_file)
        throwPixa<FileDescriptorException>("FileReadDescriptor::FileReadDescriptor", kDescriptorNotCopyable);
    m_file = std::make_unique<FileSpecifier>(*other->m_file);
    // The kept file is shared with the original, not opened anew. It has to be set before the
    // Reading below, which covers the reader and the frame opened for the copy.
    m_kept = other->m_kept;
    const KeptFile::Reading reading(m_kept.get());
    m_codec = other->m_codec;
    m_dataModel.reset(other->m_dataModel ? other->m_dataModel->clone() : nullptr);
    m_frameIndex = other->m_frameIndex;
    // A closed original has no reader, and its copy starts closed too, with the same frame index
    // and a clone of the model; openFrame opens it when a frame is first needed.
    if (other->m_reader) {
        m_reader.reset(m_codec->openForReadFrom(*other->m_reader));
        if (m_reader)
            m_frame.reset(m_reader->openFrame(m_frameIndex));
    }
}

// A codec without a streaming interface is not refused here: the descriptor is left with neither
// reader nor file, numFrames gives 0, and a question that needs a frame throws.
void FileReadDescriptorImp::construct(ImageFormatCodec* codec, DataStreamInterface* stream)
{
    m_codec = codec;
    ImageFormatCodecStreamingInterface* streaming = streamingInterfaceOf(codec);
    if (!streaming)
        return;
    m_reader.reset(streaming->openForRead(stream));
    m_streaming = true;
    setFrame(0);
}

// Asks the given codec about the file, then leaves the verdict to constructIdentified. A null
// finder is replaced by the session's, if there is one.
void FileReadDescriptorImp::construct(const FileSpecifier& file, ImageFormatCodec* codec, FindFileInterface* finder)
{
    if (file.string().isEmpty() || !codec)
        throwPixa<FileDescriptorException>(kConstruct, kDescriptorNoCodec);
    if (!finder)
        finder = sessionFinder();
    constructIdentified(file, codec, codec->identifyFile(file, finder), finder);
}

void FileReadDescriptorImp::constructIdentified(const FileSpecifier& file, ImageFormatCodec* codec, int identified,
                                                FindFileInterface* finder)
{
    if (file.string().isEmpty() || !codec)
        throwPixa<FileDescriptorException>(kConstruct, kDescriptorNoCodec);
    m_file = std::make_unique<FileSpecifier>(file);
    // Already set when the codec was looked up by construct without a codec; that kept file then
    // stays in use, as the codec was found for it.
    if (!m_kept)
        m_kept = KeptFile::open(keptPathOf(file));
    const KeptFile::Reading reading(m_kept.get());
    m_codec = codec;
    if (!finder)
        finder = sessionFinder();
    // The first two cases need no break, because throwPixa leaves by an exception. Any other
    // answer goes on to open the file.
    switch (identified) {
    case ImageFormatCodec::kNotThisFormat:
        throwPixa<FileDescriptorException>(kConstruct, kDescriptorNotThisFormat);
    case ImageFormatCodec::kUnsupportedVariant:
        throwPixa<FileDescriptorException>(kConstruct, kDescriptorUnsupportedVariant);
    default:  // readable, or damaged but still worth reading
        break;
    }
    m_reader.reset(finder ? codec->openForRead(file, finder) : codec->openForRead(file));
    // A refusal of frame 0 does not stop the construction; openFrame throws later if there is
    // still no frame.
    setFrame(0);
}

void FileReadDescriptorImp::construct(const FileSpecifier& file, FindFileInterface* finder)
{
    ImageFormatCodec* codec = nullptr;
    int identified = ImageFormatCodec::kNotThisFormat;
    // Kept before the codec is looked for: the codec found is the kept file's.
    m_kept = KeptFile::open(keptPathOf(file));
    const KeptFile::Reading reading(m_kept.get());
    // An empty name is not looked up at all: the codec stays null and the check below throws.
    if (!file.string().isEmpty())
        identified = FileReadDescriptor::findCodec(file, codec);
    if (!codec)
        throwPixa<FileDescriptorException>(kConstruct, kDescriptorNoCodec);
    // The lookup asked the codec with the session's finder: its answer stands for it.
    if (finder && finder != sessionFinder())
        construct(file, codec, finder);
    else
        constructIdentified(file, codec, identified, finder);
}

// ---- opening and frames ----------------------------------------------------------------

void FileReadDescriptorImp::open()
{
    // A reader and a frame already open are kept. The frame index survives close, so the frame
    // opened here is the one last selected, and the data model still describes it.
    const KeptFile::Reading reading(m_kept.get());
    if (!openReader())
        return;
    if (!m_frame && m_frameIndex >= 0)
        m_frame.reset(m_reader->openFrame(m_frameIndex));
}

// The frame goes before its reader, as in the destructor. The file name, codec, data model and
// frame index stay, which is what a later open works from.
void FileReadDescriptorImp::close()
{
    m_frame.reset();
    m_reader.reset();
}

void FileReadDescriptorImp::releaseFile()
{
    // The reader and the frame are let go before the kept file is released. The pointer m_kept
    // itself stays set.
    close();
    if (m_kept)
        m_kept->release();
}

// A stream cannot be opened again once its reader is gone: only a file name can.
ReadImageFileInterface* FileReadDescriptorImp::openReader()
{
    if (!m_reader && m_file && m_codec) {
        const KeptFile::Reading reading(m_kept.get());
        FindFileInterface* finder = sessionFinder();
        m_reader.reset(finder ? m_codec->openForRead(*m_file, finder) : m_codec->openForRead(*m_file));
    }
    return m_reader.get();
}

// Opens on demand and throws when there is still no frame, so callers use the result without a
// test. The reference lasts until close or until setFrame puts another frame in its place.
ReadImageFileFrameInterface& FileReadDescriptorImp::openFrame()
{
    open();
    if (!m_frame)
        throwPixa<FileDescriptorException>("FileReadDescriptorImp::frame", kDescriptorNoOpenFrame);
    return *m_frame;
}

// This pointer is never null, since a missing frame has already thrown in openFrame.
ReadImageFileFrameInterface* FileReadDescriptorImp::frame()
{
    return &openFrame();
}

// The index, the frame and its model change together, and only once the new frame is
// open and described: a refused frame leaves the descriptor as it was.
bool FileReadDescriptorImp::setFrame(int index)
{
    // The frame is tested as well as the index: after close the index is still set but the frame
    // is gone, and it must then be opened again.
    if (index == m_frameIndex && m_frame)
        return true;
    const KeptFile::Reading reading(m_kept.get());
    ReadImageFileInterface* reader = openReader();
    if (!reader)
        return false;
    std::unique_ptr<ReadImageFileFrameInterface> frame(reader->openFrame(index));
    if (!frame)
        return false;
    std::unique_ptr<DataModel> model = dataModelOf(*frame);
    m_frame = std::move(frame);
    m_dataModel = std::move(model);
    m_frameIndex = index;
    return true;
}

int FileReadDescriptorImp::selectedFrame()
{
    return m_frameIndex;
}

// A result of 0 also stands for a reader that could not be opened; nothing is thrown for it here.
int FileReadDescriptorImp::numFrames()
{
    const KeptFile::Reading reading(m_kept.get());
    ReadImageFileInterface* reader = openReader();
    return reader ? reader->numFrames() : 0;
}

// ---- questions about the frame ---------------------------------------------------------

void FileReadDescriptorImp::getFileSpecifier(FileSpecifier& out)
{
    // A descriptor made from a stream has no file, and gives a default-made specifier.
    out = m_file ? *m_file : FileSpecifier();
}

Size FileReadDescriptorImp::getCurrentSize()
{
    const KeptFile::Reading reading(m_kept.get());
    int height = 0;
    int width = 0;
    // getSize takes the height before the width, the reverse of Size, so swapping the two would
    // compile and turn the image on its side.
    openFrame().getSize(height, width);
    return Size(width, height);
}

int FileReadDescriptorImp::dataOrientation()
{
    const KeptFile::Reading reading(m_kept.get());
    return openFrame().orientation();
}

Size FileReadDescriptorImp::getOrientedSize()
{
    const Size stored = getCurrentSize();
    const int orientation = dataOrientation();
    // Orientations 4 to 7 swap the axes: a frame stored 4000 wide and 3000 high is reported as
    // 3000 by 4000 with orientation 5, and unchanged with orientation 3.
    const bool transposed = orientation >= 4 && orientation <= 7;
    return transposed ? Size(stored.height, stored.width) : stored;
}

// Answers from the model that setFrame built, without opening anything; it is still there after
// close, and null if no frame was ever selected. The descriptor owns it, and selecting another
// frame destroys it, so the pointer must not be held across setFrame.
const DataModel* FileReadDescriptorImp::dataModel()
{
    return m_dataModel.get();
}

ImageFormatCodec* FileReadDescriptorImp::formatCodec()
{
    return m_codec;
}

int FileReadDescriptorImp::layoutType()
{
    const KeptFile::Reading reading(m_kept.get());
    // Asked for before the streaming test, so a descriptor without a frame throws whatever its
    // source. The tests below run in order of precedence: a frame that offers both sub-sampling
    // and direct tiles reports kSubSampledLayout.
    ReadImageFileFrameInterface& frame = openFrame();
    if (m_streaming)
        return kStreamLayout;
    if (dynamic_cast<SubSamplingInterface*>(&frame))
        return kSubSampledLayout;
    if (dynamic_cast<DirectTileReadInterface*>(&frame))
        return kTileLayout;
    return kRowLayout;
}

// A frame is needed even for the kinds that do not look at it, so a descriptor without one throws
// here; false means that the capability is missing or the kind unknown.
bool FileReadDescriptorImp::hasCapability(int kind)
{
    const KeptFile::Reading reading(m_kept.get());
    ReadImageFileFrameInterface& frame = openFrame();
    switch (kind) {
    case kAnyRead:
        return true;
    case kDirectTileReads:
        return dynamic_cast<DirectTileReadInterface*>(&frame) != nullptr;
    case kSubSampledReads:
        return dynamic_cast<SubSamplingInterface*>(&frame) != nullptr;
    // Region support shows only on a row iterator, so one is made for the test and destroyed right
    // after it. A null iterator casts to null and gives false.
    case kSubRegionReads: {
        const std::unique_ptr<RowIteratorInterface> rows(frame.createRowIterator());
        return dynamic_cast<SubRegionRowIteratorInterface*>(rows.get()) != nullptr;
    }
    case kAssociationProperty:
        return m_codec->supportsProperty(FormatCodecPropertyInterface::kAssociationId, nullptr);
    default:
        return false;
    }
}

FormatCodecPropertySetIterator* FileReadDescriptorImp::newPropertySetIterator()
{
    const KeptFile::Reading reading(m_kept.get());
    return openFrame().createPropertySetIterator();
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(const StringBuffer& name)
{
    const KeptFile::Reading reading(m_kept.get());
    return openFrame().getProperty(name);
}

FormatCodecPropertyInterface* FileReadDescriptorImp::getProperty(int propertyId)
{
    const KeptFile::Reading reading(m_kept.get());
    return openFrame().getPropertyByKind(propertyId);
}

int FileReadDescriptorImp::numFiles()
{
    const KeptFile::Reading reading(m_kept.get());
    ReadImageFileInterface* reader = openReader();
    return reader ? reader->numFiles() : 0;
}

// The index goes to the reader as given. Without a reader the result is a default-made specifier.
FileSpecifier FileReadDescriptorImp::getChildFile(int index)
{
    const KeptFile::Reading reading(m_kept.get());
    ReadImageFileInterface* reader = openReader();
    return reader ? reader->getFile(index) : FileSpecifier();
}

// ---- pixels ----------------------------------------------------------------------------

// Rows read later, whenever their decoder opens the file again, are the kept file's.
ReadRowProviderImp* FileReadDescriptorImp::keptRows(ReadRowProviderImp* rows) const
{
    // Rows must not be null. The same pointer is returned, so that a read can wrap and hand out
    // its provider in one expression.
    rows->readFrom(m_kept);
    return rows;
}

// The provider takes over the iterator and clones the model, so a later setFrame does not change
// the model that the provider reports.
RowProviderInterface* FileReadDescriptorImp::read()
{
    const KeptFile::Reading reading(m_kept.get());
    std::unique_ptr<RowIteratorInterface> rows(openFrame().createRowIterator());
    return keptRows(new ReadRowProviderImp(rows.release(), m_dataModel.get()));
}

// A model given by the caller only labels the rows and sets their byte count in the provider; no
// pixel is converted here. Null means the model of the selected frame.
RowProviderInterface* FileReadDescriptorImp::readRegion(const Size& size, const Offset& origin,
                                                        const DataModel* model)
{
    return regionRows(size, origin, nullptr, model ? model : m_dataModel.get());
}

RowProviderInterface* FileReadDescriptorImp::readSubSampledRegion(const Size& size, const Offset& origin,
                                                                  const Size& outputSize, const DataModel* model)
{
    return regionRows(size, origin, &outputSize, model ? model : m_dataModel.get());
}

RowProviderInterface* FileReadDescriptorImp::regionRows(const Size& size, const Offset& origin,
                                                        const Size* outputSize, const DataModel* model)
{
    const KeptFile::Reading reading(m_kept.get());
    std::unique_ptr<RowIteratorInterface> rows(openFrame().createRowIterator());
    auto* region = dynamic_cast<SubRegionRowIteratorInterface*>(rows.get());
    auto* sampling = dynamic_cast<SubSamplingRowIteratorInterface*>(rows.get());
    // An iterator that cannot cut regions, or cannot sub-sample when an output size is given,
    // leads to a null result and not to an exception, so callers must test for it. The unique_ptr
    // destroys the iterator on this way out.
    if (!region || (outputSize && !sampling))
        return nullptr;
    // Rows come before columns, and the ends are inclusive: a region 100 wide and 50 high at x 10,
    // y 20 starts at row 20, column 10 and ends at row 69, column 109.
    region->setStart(origin.y, origin.x);
    region->setEnd(lastOf(origin.y, size.height), lastOf(origin.x, size.width));
    if (outputSize)
        sampling->setSubSampling(*outputSize);
    // The region and the sampling have to be set by now, because the provider's constructor asks
    // the iterator for its row count and row length and then starts it.
    return keptRows(new ReadRowProviderImp(rows.release(), model));
}

// Also false when the frame has no sub-sampling interface; below and atLeast are then left
// untouched.
bool FileReadDescriptorImp::nearestSubSampling(const Size& fullSize, const Size& wanted, Size& below, Size& atLeast)
{
    const KeptFile::Reading reading(m_kept.get());
    auto* sampling = dynamic_cast<SubSamplingInterface*>(&openFrame());
    return sampling && sampling->nearestSubSampling(fullSize, wanted, below, atLeast);
}

}  // namespace Pixa
