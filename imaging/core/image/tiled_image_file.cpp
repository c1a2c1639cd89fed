// Tiled images over files: which storage an image built from a read descriptor gets,
// the upright reads that go straight to a file decoding regions itself, and leaving the
// file behind.

#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/codec/format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor_imp.h"
#include "imaging/core/image/delay_load_paging_system.h"
#include "imaging/core/image/direct_read_paging_system.h"
#include "imaging/core/image/image_transfer_p.h"
#include "imaging/core/image/tiled_image.h"
#include "imaging/core/models/pixel_rows_p.h"
#include "imaging/core/models/rgb_model.h"
#include "imaging/core/pipeline/data_buffer.h"
#include "imaging/core/pipeline/image_filter.h"
#include "imaging/core/services/imaging_services.h"
#include "imaging/core/services/progress_callback_interface.h"
#include "imaging/core/values/exceptions.h"

#include <cstdlib>

namespace Pixa {
namespace {

// Rows of RGB without alpha shown whole: the fourth byte of each pixel 255.
class OpaqueRows : public ImageFilter {
public:
    OpaqueRows(RowProviderInterface* input, const DataModel& model)
    {
        const Size size = input->size();
        connect(input);
        init(size, model);
        m_bytes = int64_t(size.width) * 4;
    }
    void getNextRow(DataBuffer& row) override
    {
        if (rowsRemaining() <= 0)
            return;
        input(0)->getNextRow(row);
        PixelRows::showEveryPixel(row.data(), m_bytes);
    }
    int rowsRemaining() override { return input(0) ? input(0)->rowsRemaining() : 0; }

private:
    int64_t m_bytes = 0;
};

using Capability = FileReadDescriptorImp::Capability;

// Files up to this many pixels are read whole when the image is built.
constexpr int64_t kMostPixelsReadWhole = 1048576;

[[noreturn]] void throwNoPages()
{
    throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionNoPages);
}

bool tileEdgeFits(DirectTileReadInterface& tiles, DataModelAttributes::TileSize code)
{
    int width = 0;
    int height = 0;
    DataModelAttributes::tileSize(code, width, height);
    return width > 0 && tiles.tileEdge(width) == width;
}

// The code whose tiles are the file's: the model's default for code 6, the first the
// model takes for code 5, else the code itself. kTileDefault when none fits.
DataModelAttributes::TileSize fileTileSize(DirectTileReadInterface& tiles, const DataModel& model,
                                           DataModelAttributes::TileSize code)
{
    if (code == DataModelAttributes::kTileDefault2)
        code = model.defaultTileSize();
    if (code != DataModelAttributes::kTileDefault)
        return tileEdgeFits(tiles, code) ? code : DataModelAttributes::kTileDefault;
    for (int c = DataModelAttributes::kTile64; c <= DataModelAttributes::kTile1024; ++c) {
        const auto candidate = DataModelAttributes::TileSize(c);
        if (model.isCompatibleTileSize(candidate) && tileEdgeFits(tiles, candidate))
            return candidate;
    }
    return DataModelAttributes::kTileDefault;
}

}  // namespace

ImageRep* TiledImage::construct(FileReadDescriptor& descriptor, TileSize code)
{
    ImagingServices& session = requiredImagingServices();
    FileReadDescriptorImp& file = *descriptor.imp();
    const DataModel* model = descriptor.dataModel();
    if (!model)
        throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionEmptySize);
    if (code != DataModelAttributes::kTileDefault && code != DataModelAttributes::kTileDefault2 &&
        !model->isCompatibleTileSize(code))
        throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionTileSize);
    // A stream cannot be gone back to: it is read whole now.
    if (file.isStreaming())
        return construct(file.read(), 0, code);

    m_readDescriptor = std::make_unique<FileReadDescriptor>(descriptor);
    // Turning rows upright needs them all: such frames are read whole, and the
    // descriptor is kept for what it tells about the file.
    if (const int orientation = descriptor.dataOrientation(); orientation != 0) {
        construct(file.read(), orientation, code);
        releaseFile();
        return this;
    }

    m_size = descriptor.getCurrentSize();
    if (m_size.width < 1 || m_size.height < 1)
        throwPixa<ImageConstructionException>("TiledImage::construct", kConstructionEmptySize);
    m_dataModel.reset(model->clone());
    m_clearColor = ImagePixel(m_dataModel->pixelType(), 0);
    if (session.directTileReadsAllowed() && file.hasCapability(Capability::kDirectTileReads) &&
        attachDirectTiles(descriptor, code))
        return this;  // the tiles read from the file need the descriptor whatever the setting

    const int mode = session.fileImageMode();
    const bool small = int64_t(m_size.width) * m_size.height <= kMostPixelsReadWhole;
    if (mode == 2 || small || !file.hasCapability(Capability::kSubRegionReads)) {
        construct(file.read(), 0, code);
        releaseFile();
    } else {
        // Frames that decode reduced sizes are cheap to read again: their tiles are not kept.
        const bool keepInStore = mode != 1 && !file.hasCapability(Capability::kSubSampledReads);
        attachDelayLoad(descriptor, checkedTileSize(*m_dataModel, code), keepInStore);
    }
    if (!session.keepReadDescriptors())
        m_readDescriptor.reset();
    return this;
}

// The pixels are all in memory: the image's own copy of the descriptor holds the file open
// no more (a drawing of thousands of images would run out of descriptors). The descriptor
// built from is its owner's to release, once it has asked the file what else it tells.
void TiledImage::releaseFile()
{
    if (m_readDescriptor)
        m_readDescriptor->imp()->releaseFile();
}

bool TiledImage::attachDirectTiles(FileReadDescriptor& descriptor, TileSize code)
{
    auto* tiles = dynamic_cast<DirectTileReadInterface*>(descriptor.imp()->frame());
    if (!tiles)
        return false;
    code = fileTileSize(*tiles, *m_dataModel, code);
    if (code == DataModelAttributes::kTileDefault)
        return false;
    DirectReadPagingSystem* system = requiredImagingServices().directReadPagingSystem();
    const PageHandle handle = system->createPages(descriptor, code, m_size, m_dataModel->basicPixelType());
    attachFileTiles(system, handle, code);
    return true;
}

void TiledImage::attachDelayLoad(FileReadDescriptor& descriptor, TileSize code, bool keepInStore)
{
    DelayLoadPageSystem* system = requiredImagingServices().delayLoadPagingSystem();
    const PageHandle handle = system->createPages(descriptor, code, m_size, m_dataModel->basicPixelType(),
                                                  keepInStore, m_fileOrigin, m_opaqueFromFile);
    attachFileTiles(system, handle, code);
}

// A table that could not be made has no pages: the image cannot be built.
void TiledImage::attachFileTiles(PagingSystemInterface* system, PageHandle handle, TileSize code)
{
    if (system->isInvalidHandle(handle))
        throwNoPages();
    m_tileTable.attachTiles(m_size.width, m_size.height, code, m_dataModel->basicPixelType(), system, handle);
    setTileLayout(code);
    m_storagePaging = system;
    m_storageHandle = handle;
    m_valid = true;
}

RowProviderInterface* TiledImage::readFromFile(const Size& size, const Offset& origin)
{
    if (isModified() || m_copiedWrittenTiles)
        return nullptr;
    std::lock_guard guard(m_descriptorLock);
    if (!m_readDescriptor || m_detached)
        return nullptr;
    FileReadDescriptorImp& file = *m_readDescriptor->imp();
    // Tiles loaded on demand are decoded from the file anyway: a pass over a region
    // decodes its rows once, where through the tiles it would also store every tile it
    // reads (the whole picture for a display) for reads that may never come. Tiles read
    // whole at construction, or straight from the file's own, are read where they are.
    const bool loadedOnDemand = m_storagePaging == requiredImagingServices().delayLoadPagingSystem();
    if (!file.hasCapability(Capability::kSubSampledReads) &&
        !(loadedOnDemand && file.hasCapability(Capability::kSubRegionReads)))
        return nullptr;
    if (file.hasCapability(Capability::kDirectTileReads) &&
        m_storagePaging == requiredImagingServices().directReadPagingSystem())
        return nullptr;
    return fileRows(file, size, origin);
}

RowProviderInterface* TiledImage::fileRows(FileReadDescriptorImp& file, const Size& size, const Offset& origin,
                                           const Size* reduced)
{
    const Offset at(m_fileOrigin.x + origin.x, m_fileOrigin.y + origin.y);
    // The image may have been given another model (a palette, transparent levels) since.
    const DataModel* model = m_opaqueFromFile ? nullptr : m_dataModel.get();
    RowProviderInterface* rows =
        reduced ? file.readSubSampledRegion(size, at, *reduced, model) : file.readRegion(size, at, model);
    if (!m_opaqueFromFile || !rows)
        return rows;
    return new OpaqueRows(rows, *m_dataModel);
}

bool TiledImage::constructFileRegion(const TiledImage& source, const Offset& origin, const Size& size, bool opaque)
{
    ImagingServices& session = requiredImagingServices();
    if (m_valid || !source.readsFromFile() || source.m_storagePaging != session.delayLoadPagingSystem())
        return false;
    if (size.width < 1 || size.height < 1 || origin.x < 0 || origin.y < 0 ||
        int64_t(origin.x) + size.width > source.m_size.width || int64_t(origin.y) + size.height > source.m_size.height)
        return false;
    const DataModel& model = *source.m_dataModel;
    if (opaque && !(model.dataModelType() == DataModelAttributes::kRgbModel && model.bitsUsed() != 32))
        return false;
    {
        std::lock_guard guard(source.m_descriptorLock);
        if (!source.m_readDescriptor || source.m_detached)
            return false;
        m_readDescriptor = std::make_unique<FileReadDescriptor>(*source.m_readDescriptor);
    }
    FileReadDescriptorImp& file = *m_readDescriptor->imp();
    if (!file.hasCapability(Capability::kSubRegionReads)) {
        m_readDescriptor.reset();
        return false;
    }
    // The whole picture is still the file's, alpha or not: its descriptor tells of it.
    m_fileRegion = source.m_fileRegion || origin.x != 0 || origin.y != 0 || size != source.m_size;
    m_fileOrigin = Offset(source.m_fileOrigin.x + origin.x, source.m_fileOrigin.y + origin.y);
    m_opaqueFromFile = source.m_opaqueFromFile || opaque;
    m_size = size;
    m_dataModel.reset(opaque ? new RgbModel(32) : model.clone());
    m_clearColor = ImagePixel(m_dataModel->pixelType(), 0);
    const bool keepInStore = session.fileImageMode() != 1 && !file.hasCapability(Capability::kSubSampledReads);
    attachDelayLoad(*m_readDescriptor, checkedTileSize(*m_dataModel, DataModelAttributes::kTileDefault), keepInStore);
    if (!session.keepReadDescriptors())
        m_readDescriptor.reset();
    return true;
}

RowProviderInterface* TiledImage::rowsFromFile(const Size& size, const Offset& origin,
                                               const std::function<RowProviderInterface*(FileReadDescriptorImp&)>& rows)
{
    if (!regionInside(m_size, size, origin))
        throwPixa<ImageException>("TiledImage::readRegionFromFile", kImageRegionOutOfBounds);
    if (!readsFromFile())
        return nullptr;
    std::lock_guard guard(m_descriptorLock);
    if (!m_readDescriptor || m_detached)
        return nullptr;
    FileReadDescriptorImp& file = *m_readDescriptor->imp();
    if (!file.hasCapability(Capability::kSubRegionReads))
        return nullptr;
    return rows(file);
}

RowProviderInterface* TiledImage::readRegionFromFile(const Size& size, const Offset& origin)
{
    return rowsFromFile(size, origin, [&](FileReadDescriptorImp& file) { return fileRows(file, size, origin); });
}

RowProviderInterface* TiledImage::readReducedFromFile(const Size& size, const Offset& origin, const Size& target)
{
    return rowsFromFile(size, origin, [&](FileReadDescriptorImp& file) -> RowProviderInterface* {
        Size below, atLeast;
        if (!file.nearestSubSampling(size, target, below, atLeast))
            return nullptr;
        const bool belowNearer =
            std::abs(int64_t(below.width) - target.width) < std::abs(int64_t(atLeast.width) - target.width);
        return fileRows(file, size, origin, belowNearer ? &below : &atLeast);
    });
}

void TiledImage::copyReadDescriptor(const TiledImage& other)
{
    std::lock_guard guard(other.m_descriptorLock);
    m_detached = other.m_detached;
    m_copiedWrittenTiles = other.isModified() || other.m_copiedWrittenTiles;
    m_fileRegion = other.m_fileRegion;
    m_fileOrigin = other.m_fileOrigin;
    m_opaqueFromFile = other.m_opaqueFromFile;
    if (other.m_readDescriptor && requiredImagingServices().keepReadDescriptors())
        m_readDescriptor = std::make_unique<FileReadDescriptor>(*other.m_readDescriptor);
}

void TiledImage::detachFromSource()
{
    {
        std::lock_guard guard(m_descriptorLock);
        if (m_readDescriptor)
            m_readDescriptor->close();
        m_detached = true;
    }
    m_tileTable.detachFromSource();
}

}  // namespace Pixa
