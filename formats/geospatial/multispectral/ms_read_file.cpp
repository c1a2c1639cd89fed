/*
 * Turns a set of band files into one image with a frame for each band. Construction lists the
 * files through the finder, reads each one's resolution with the inner codec, groups bands of like
 * resolution into buckets and sorts bands and buckets by number. openFrame maps a sorted band
 * index back to its file and wraps a TIFF frame, to which the set, band and bucket properties are
 * added. Bands refer to files and buckets by index, so file order must stay fixed after gathering,
 * and a bucket move must be mirrored in the bands.
 */
#include "formats/geospatial/multispectral/ms_read_file.h"

#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/raster/tiff/tiff_read_file_frame.h"
#include "imaging/core/codec/format_codec_correlation.h"

#include <cmath>
#include <utility>

namespace {

// Orders by a key with neighbour swaps that only move a strictly smaller key forward, so
// equal keys keep the order they were found in; onSwap hears of every swap.
template <typename T, typename Key, typename OnSwap>
void sortStable(std::vector<T>& items, Key key, OnSwap onSwap)
{
    // Passes repeat until one makes no swap. Keys 3, 1, 2 become 1, 3, 2 and then 1, 2, 3 in the
    // first pass, and the second pass ends the loop.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as j + 1 < size because size - 1 would wrap around on an empty list.
        for (size_t j = 0; j + 1 < items.size(); ++j)
            if (key(items[j + 1]) < key(items[j])) {
                std::swap(items[j], items[j + 1]);
                onSwap(j);
                swapped = true;
            }
    }
}

}  // namespace

MsMultiFileReadFile::MsMultiFileReadFile(MsMultiFileFormatCodec* codec, const Pixa::FileSpecifier& file,
                                         Pixa::FindFileInterface* finder)
    : m_codec(codec), m_file(file)
{
    // Only a starting capacity; larger sets still grow.
    m_files.reserve(20);
    m_bands.reserve(20);
    m_buckets.reserve(20);
    // Band files come only from a codec that says it takes sets of companion files.
    if (m_codec && m_codec->isMultispectral() && m_codec->usesCompanionFiles() && m_codec->isLateProbe())
        gatherBands(finder);
}

MsMultiFileReadFile::MsMultiFileReadFile(const MsMultiFileReadFile& other)
    : Pixa::ReadImageFileInterface(),
      m_files(other.m_files),
      m_setType(other.m_setType),
      m_tolerance(other.m_tolerance),
      m_codec(other.m_codec),
      m_file(other.m_file),
      m_bands(other.m_bands),
      m_buckets(other.m_buckets)
{
    // The copy gets a set of its own, so the two readers do not share a cursor.
    if (other.m_shared)
        m_shared = std::make_unique<MsMultiFilePropertySetIterator>();
    // This walk moves the source's cursor although the source is const, so do not copy a reader
    // while its shared set is being walked.
    if (other.m_shared)
        for (other.m_shared->start(); !other.m_shared->endOfList(); other.m_shared->step())
            m_shared->append(*other.m_shared->current());
}

MsMultiFileReadFile::~MsMultiFileReadFile() = default;

void MsMultiFileReadFile::gatherBands(Pixa::FindFileInterface* finder)
{
    // Without a finder no files are listed, and the image ends up with no frames.
    if (finder) {
        const Pixa::AsciiStringBuffer pattern("xxx");
        Pixa::FileSpecifier next;
        while (finder->findNext(m_codec, m_file, pattern, next))
            m_files.push_back(next);
    }
    // Has to precede the loop, since both naming calls in it depend on the set type.
    m_setType = m_codec->detectFileSetType(m_files);
    for (size_t i = 0; i < m_files.size(); ++i) {
        double x = 0;
        double y = 0;
        // A file without a resolution gives no band but stays in m_files, which is why a band
        // stores its file index. If the second of three files is skipped, the third has file index
        // 2 and running band number 2.
        if (!bandResolution(m_files[i], x, y))
            continue;
        size_t bucket = 0;
        // Compares with the resolution of the bucket's first band, which later bands do not
        // change. With a tolerance of 0.5, 30 and 30.4 share a bucket, but 30.8 starts another
        // because it is measured against 30. A NaN matches no bucket, as the test is a negated <=.
        while (bucket < m_buckets.size() && !(std::fabs(m_buckets[bucket].resolutionX - x) <= m_tolerance &&
                                             std::fabs(m_buckets[bucket].resolutionY - y) <= m_tolerance))
            ++bucket;
        BandRecord band;
        band.fileIndex = int32_t(i);
        // When nothing matched, this equals the bucket count, which is the index the new record
        // gets when it is pushed below.
        band.bucketIndex = int32_t(bucket);
        if (bucket < m_buckets.size()) {
            // Takes the count before this band, so the second band of a bucket gets position 1.
            band.position = m_buckets[bucket].bandCount++;
        } else {
            BucketRecord made;
            made.bandCount = 1;
            made.resolutionX = x;
            made.resolutionY = y;
            // Running numbers start at 1; the new record is not in the list yet, hence the + 1.
            m_codec->bucketNameForSetType(m_setType, int(m_buckets.size()) + 1, m_files[i], x, y, made.name,
                                          made.bucketNumber);
            m_buckets.push_back(std::move(made));
        }
        m_codec->bandNameForSetType(m_setType, int(m_bands.size()) + 1, m_files[i], band.name, band.bandNumber);
        m_bands.push_back(std::move(band));
    }
    // Sorting waits until the loop is done, because bucket indexes and running numbers follow the
    // order of discovery.
    sortRecords();
}

bool MsMultiFileReadFile::bandResolution(const Pixa::FileSpecifier& file, double& x, double& y) const
{
    Pixa::ImageFormatCodec* inner = m_codec->codec();
    if (!inner)
        return false;
    // A null at one step carries through to the next, so the single test of the cast below covers
    // a failed open, a missing frame and a missing property. The property and frame are also
    // destroyed before the reader they came from.
    std::unique_ptr<Pixa::ReadImageFileInterface> read(inner->openForRead(file));
    std::unique_ptr<Pixa::ReadImageFileFrameInterface> frame(read ? read->openFrame(0) : nullptr);
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property(
        frame ? frame->getPropertyByKind(Pixa::FormatCodecPropertyInterface::kCorrelationId) : nullptr);
    const auto* correlation = dynamic_cast<const Pixa::FormatCodecCorrelation*>(property.get());
    if (!correlation)
        return false;
    Pixa::Vector2d resolution(0, 0);
    correlation->getResolution(resolution);
    x = resolution.x;
    y = resolution.y;
    return true;
}

void MsMultiFileReadFile::sortRecords()
{
    // The sorted place becomes the frame index; each band's position in its bucket keeps the order
    // found.
    sortStable(m_bands, [](const BandRecord& b) { return b.bandNumber; }, [](size_t) {});
    // When buckets j and j + 1 trade places, the bands pointing at them must follow, or they would
    // report the other bucket's name. With bucket numbers 2, 1 the swap at j = 0 turns index 0
    // into 1 and 1 into 0.
    sortStable(m_buckets, [](const BucketRecord& b) { return b.bucketNumber; }, [this](size_t j) {
        for (BandRecord& band : m_bands) {
            // The else matters: a second independent test would move a band just sent to j + 1
            // straight back.
            if (band.bucketIndex == int32_t(j))
                band.bucketIndex = int32_t(j + 1);
            else if (band.bucketIndex == int32_t(j + 1))
                band.bucketIndex = int32_t(j);
        }
    });
}

Pixa::ImageFormatCodec* MsMultiFileReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& MsMultiFileReadFile::fileSpecifier() const
{
    return m_file;
}

int MsMultiFileReadFile::numFiles()
{
    // Can exceed numFrames, since skipped files and the Ikonos metadata file are counted too.
    return int(m_files.size());
}

Pixa::FileSpecifier MsMultiFileReadFile::getFile(int index)
{
    return index >= 0 && size_t(index) < m_files.size() ? m_files[size_t(index)] : Pixa::FileSpecifier();
}

int MsMultiFileReadFile::numFrames()
{
    return int(m_bands.size());
}

Pixa::ReadImageFileFrameInterface* MsMultiFileReadFile::openFrame(int index)
{
    if (index < 0 || size_t(index) >= m_bands.size())
        return nullptr;
    const BandRecord& band = m_bands[size_t(index)];
    const Pixa::FileSpecifier bandFile = m_files[size_t(band.fileIndex)];
    // The band file is identified again at opening, so one that no longer passes gives null
    // instead of a frame.
    if (m_codec->identifyFile(bandFile, nullptr) != Pixa::ImageFormatCodec::kIdentified)
        return nullptr;
    // Passes the index in the sorted bands, by which the frame later finds its record, together
    // with the frame index inside the file.
    return createFrame(bandFile, index, band.frameIndex);
}

MsGeoTiffReadFile::MsGeoTiffReadFile(MsMultiFileFormatCodec* codec, const Pixa::FileSpecifier& file,
                                     Pixa::FindFileInterface* finder)
    : MsMultiFileReadFile(codec, file, finder)
{
    // With another codec, or none, both name flags keep their defaults and no metadata is sought.
    if (!dynamic_cast<MsGeoTiffFormatCodec*>(codec))
        return;
    const std::string base = PixaFormats::multispectralBaseName(file);
    m_isLandsat7 = PixaFormats::isLandsat7Name(base);
    m_isIkonos = PixaFormats::isIkonosName(base);
    if (!m_isIkonos || !finder)
        return;
    Pixa::FileSpecifier metadata;
    PixaFormats::ikonosMetadataFileName(base, metadata);
    Pixa::FileSpecifier located = metadata;
    if (finder->check(codec, file, metadata, located)) {
        // Runs after the base constructor has gathered the bands, so the metadata file takes no
        // part in detecting the set type and is not probed for a resolution.
        appendFile(located);
        setSharedProperties(std::make_unique<MsGeoTiffIkonosPropertySetIterator>(located));
    }
}

MsGeoTiffReadFile::MsGeoTiffReadFile(const MsGeoTiffReadFile& other)
    : MsMultiFileReadFile(other), m_isIkonos(other.m_isIkonos), m_isLandsat7(other.m_isLandsat7)
{
}

MsGeoTiffReadFile::~MsGeoTiffReadFile() = default;

Pixa::ReadImageFileFrameInterface* MsGeoTiffReadFile::createFrame(const Pixa::FileSpecifier& bandFile, int bandIndex,
                                                                  int frameIndex)
{
    auto frame = std::make_unique<MsGeoTiffReadFileFrame>(this, bandFile, bandIndex, frameIndex);
    // Ownership passes to the caller only for an open frame; otherwise the frame is destroyed
    // here. The forwarding methods below rely on this and use m_frame unchecked.
    return frame->isOpen() ? frame.release() : nullptr;
}

// Keeps a pointer to the reader, whose band and bucket records are consulted on each property
// request, so the reader must outlive the frame.
MsGeoTiffReadFileFrame::MsGeoTiffReadFileFrame(MsMultiFileReadFile* readFile, const Pixa::FileSpecifier& bandFile,
                                               int bandIndex, int frameIndex)
    : m_readFile(readFile),
      m_bandFile(bandFile),
      m_bandIndex(bandIndex),
      m_frame(std::make_unique<TiffReadFileFrame>(nullptr, bandFile, frameIndex, nullptr))
{
}

MsGeoTiffReadFileFrame::~MsGeoTiffReadFileFrame() = default;

bool MsGeoTiffReadFileFrame::isOpen() const
{
    return m_frame && m_frame->isOpen();
}

int MsGeoTiffReadFileFrame::frameNumber()
{
    // The band's index in the sorted set, not the frame index inside its TIFF file.
    return m_bandIndex;
}

void MsGeoTiffReadFileFrame::getSize(int& height, int& width)
{
    m_frame->getSize(height, width);
}

int MsGeoTiffReadFileFrame::dataModelType()
{
    return m_frame->dataModelType();
}

Pixa::DataModelAttributes::PixelType MsGeoTiffReadFileFrame::pixelType()
{
    return m_frame->pixelType();
}

int MsGeoTiffReadFileFrame::bitsPerPixel()
{
    return m_frame->bitsPerPixel();
}

int MsGeoTiffReadFileFrame::orientation()
{
    return m_frame->orientation();
}

int MsGeoTiffReadFileFrame::numPaletteEntries()
{
    return m_frame->numPaletteEntries();
}

void MsGeoTiffReadFileFrame::getPalette(int count, unsigned char* rgb)
{
    m_frame->getPalette(count, rgb);
}

Pixa::RowIteratorInterface* MsGeoTiffReadFileFrame::createRowIterator()
{
    return m_frame->createRowIterator();
}

bool MsGeoTiffReadFileFrame::isTiled(int& tileHeight, int& tileWidth)
{
    return m_frame->isTiled(tileHeight, tileWidth);
}

void MsGeoTiffReadFileFrame::appendSetProperties(Pixa::FormatCodecPropertySetIterator& set)
{
    // All frames of a reader walk this one iterator and its cursor, so these walks must not
    // overlap.
    MsMultiFilePropertySetIterator* shared = m_readFile->sharedProperties();
    if (!shared)
        return;
    for (shared->start(); !shared->endOfList(); shared->step())
        if (const auto* property = shared->current())
            set.append(*property);
}

void MsGeoTiffReadFileFrame::appendBandProperties(Pixa::FormatCodecPropertySetIterator& set)
{
    Pixa::StringBuffer reference;
    m_readFile->multiFileCodec()->referenceNameForSetType(m_readFile->setType(), m_readFile->firstFile(), reference);
    set.append(MsGeoTiffReferenceNameProperty(reference));
    const BandRecord& band = m_readFile->band(m_bandIndex);
    set.append(MsGeoTiffBandNameProperty(band.position, m_bandFile, band.name));
    set.append(MsGeoTiffBucketProperty(band.bucketIndex, m_readFile->numBuckets(),
                                       m_readFile->bucket(band.bucketIndex).name));
}

Pixa::FormatCodecPropertySetIterator* MsGeoTiffReadFileFrame::createPropertySetIterator()
{
    // The TIFF frame's own set is extended in place and handed to the caller, who must delete it.
    // Its properties come first, then the shared ones, then those of the band.
    Pixa::FormatCodecPropertySetIterator* set = m_frame->createPropertySetIterator();
    if (!set)
        return nullptr;
    appendSetProperties(*set);
    appendBandProperties(*set);
    // Rewinds, so the caller begins at the first property.
    set->start();
    return set;
}

Pixa::FormatCodecPropertyInterface* MsGeoTiffReadFileFrame::getProperty(const Pixa::StringBuffer& name)
{
    // Builds the full set for each request. The first match wins, so a TIFF property comes before
    // an added one of the same name, and it is cloned because the set is destroyed on return.
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(createPropertySetIterator());
    if (set)
        for (set->start(); !set->endOfList(); set->step())
            if (const auto* property = set->current(); property && Pixa::stringBuffersEqual(property->getName(), name))
                return property->clone();
    // Names absent from the set still get a chance with the TIFF frame; getPropertyByKind has no
    // such fallback and returns null.
    return m_frame->getProperty(name);
}

Pixa::FormatCodecPropertyInterface* MsGeoTiffReadFileFrame::getPropertyByKind(int propertyId)
{
    std::unique_ptr<Pixa::FormatCodecPropertySetIterator> set(createPropertySetIterator());
    const auto* property = set ? set->getPropertyById(propertyId) : nullptr;
    return property ? property->clone() : nullptr;
}
