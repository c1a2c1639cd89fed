// Filling the builder from files, band sets, definitions and images.
#include "hostext/raster/objects/image_create.h"

#include "enabler/override/file_names_p.h"
#include "enabler/override/pixa_raster_image_def_imp.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "host/drdb/dictionary.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "imaging/core/codec/format_codec_image_properties.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/core/values/file_specifier.h"

#include <strings.h>

#include <memory>

namespace {

// Fills the builder's colour space, pixel type, size, vectors and resolution from whatever source
// the caller has. A file name first looks for a definition that already uses it and borrows the
// settings of its image, and otherwise a codec reads the file. A definition is reduced to a copy
// of its image, and a band set to its first accepted file. The builder owns its colour space and
// its image, so new ones are cloned or copied and the old ones deleted.
constexpr VexErrorCode kNoCodec = VexErrorCode(72);

// Drawings keep names with '\\' as well as '/'.
Pixa::FileSpecifier specifierOf(const char* path) { return enabler::fileSpecifierOf(path); }

// 0 when the codec (any registered one for null) reads the file; the library's answer
// otherwise, -1 when it threw.
int encodedBy(const Pixa::FileSpecifier& file, Pixa::ImageFormatCodec* codec)
{
    // The value stands when the call throws, so a throw cannot be taken for 0, which means the
    // file is readable.
    int answer = -1;
    Pixa::catchPixa([&] { answer = Pixa::FileReadDescriptor::isEncodedBy(file, codec); });
    return answer;
}

}  // namespace

void VexiImageCreate::takeFileGeometry(Pixa::FileReadDescriptor& descriptor, bool takeSize)
{
    // Without a density (or with zeros) the builder's own resolution values stand in as
    // the densities, in its own units.
    double dx = m_resolution.x, dy = m_resolution.y;
    DrDbRasterImageDef::Units units = m_units;
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    Pixa::catchPixa([&] { property.reset(descriptor.getProperty(Pixa::FormatCodecPropertyInterface::kDensityId)); });
    if (const auto* density = dynamic_cast<const Pixa::FormatCodecDensity*>(property.get())) {
        double x = 0, y = 0;
        int unit = 0;
        density->getValues(x, y);
        density->getUnits(unit);
        // A density known for one axis serves for both: 0 by 300 becomes 300 by 300. With neither
        // above zero, dx and dy keep the builder's values.
        if (x <= 0)
            x = y;
        if (y <= 0)
            y = x;
        if (x > 0 && y > 0) {
            dx = x;
            dy = y;
        }
        // Any other unit value keeps the builder's units.
        if (unit == 1)
            units = DrDbRasterImageDef::kCentimeter;
        else if (unit == 2)
            units = DrDbRasterImageDef::kInch;
    }
    if (takeSize)
        Pixa::catchPixa([&] { m_size = descriptor.getOrientedSize(); });
    VexiUtils* utils = VexiUtils::instance();
    // A density is pixels per unit, so its inverse is the size of one pixel. At 300 per inch, 600
    // pixels measure 600 * 1/300 = 2 inches.
    const double pixelX = 1.0 / dx, pixelY = 1.0 / dy;
    const double width = utils ? utils->pixelsToDrft(m_size.width, pixelX, units) : m_size.width * pixelX;
    const double height = utils ? utils->pixelsToDrft(m_size.height, pixelY, units) : m_size.height * pixelY;
    m_width = Vexi::getUcsXAxis(database()) * width;
    m_height = Vexi::getUcsYAxis(database()) * height;
    // From here on m_resolution holds the pixel size in millimetres, which fileDefinition passes
    // on: 300 per inch gives 25.4 / 300, about 0.085. m_units keeps the unit the density came in.
    m_resolution = utils ? DrGeVector2d(utils->convertValue(pixelX, units, DrDbRasterImageDef::kMillimeter),
                                        utils->convertValue(pixelY, units, DrDbRasterImageDef::kMillimeter))
                         : DrGeVector2d(pixelX, pixelY);
    m_units = units;
}

VexErrorCode VexiImageCreate::getDataFrom(const VexiRmCString& fileName)
{
    m_multiFile = false;
    if (!fileName || !*fileName)
        return eInvalidParameter;
    m_fileName = fileName;
    m_fileNames.append(fileName);
    VexiUtils* utils = VexiUtils::instance();
    if (utils)
        utils->findRasterFile(m_fileName);
    // For a URL the settings are read from a local temporary file, while m_fileName keeps the
    // address, under which the definition is looked up and filed. If no local file can be had, the
    // address itself is tried.
    VexiRmCString readName = m_fileName;
    if (utils && utils->isURL(m_fileName)) {
        VexiRmCString local;
        if (utils->getInetTempFileName(m_fileName, local) == Drft::eOk)
            readName = local;
    }
    // When the matching definition has no image, its settings cannot be taken and the file is read
    // after all.
    DrDbObjectId existing;
    if (doesDefAlreadyExist(m_fileName, existing) && getDataFrom(existing, -1) == eOk)
        return eOk;
    return takeFileSettings(readName);
}

VexErrorCode VexiImageCreate::takeFileSettings(const char* path)
{
    const Pixa::FileSpecifier file = specifierOf(path);
    if (encodedBy(file, nullptr) != 0)
        return kNoCodec;
    std::unique_ptr<Pixa::FileReadDescriptor> descriptor;
    Pixa::DataModel* model = nullptr;
    // The descriptor's data model is cloned because the builder keeps it after the descriptor is
    // gone.
    if (Pixa::catchPixa([&] {
            descriptor = std::make_unique<Pixa::FileReadDescriptor>(file);
            model = descriptor->dataModel()->clone();
        }))
        return kNoCodec;
    // Replaced once the file has been opened and its model cloned, so a file that cannot be read
    // leaves the builder's settings as they were.
    delete m_colorSpace;
    m_colorSpace = model;
    m_pixelType = model->pixelType();
    takeFileGeometry(*descriptor, true);
    return eOk;
}

VexErrorCode VexiImageCreate::getDataFrom(const DrArray<VexiRmCString>& fileNames)
{
    if (fileNames.isEmpty())
        return eInvalidParameter;
    // The whole list is kept, since createVexiDbRasterImageDef hands it to the definition of a
    // band set.
    m_fileNames = fileNames;
    MsMultiFileFormatCodec* chosen = nullptr;
    for (int f = 0; f < fileNames.length(); ++f) {
        const Pixa::FileSpecifier file = specifierOf(fileNames[f]);
        // Every file is put to every suitable codec, and the search goes on after a match. Two
        // codecs that both read the set's files therefore end in 72, just as files of different
        // codecs do.
        for (int index = 0; index < multispectralCodecCount(); ++index) {
            MsMultiFileFormatCodec* codec = getMultispectralCodec(index);
            if (!codec || !getMultispectralCodecApiVersion(index))
                continue;
            if (!codec->usesCompanionFiles() || !codec->isMultispectral())
                continue;
            const int answer = encodedBy(file, codec);
            if (answer == 2)
                continue;
            // A file another codec reads, or one no codec can judge, is no part of a set.
            if (answer != 0 || (chosen && chosen != codec))
                return kNoCodec;
            chosen = codec;
        }
    }
    if (!chosen || !chosen->isLateProbe())
        return kNoCodec;
    std::unique_ptr<MultispectralFileSet> set(chosen->createFileSet());
    if (!set)
        return kNoCodec;
    VexiRmCString kept;
    for (int f = 0; f < fileNames.length(); ++f) {
        const Pixa::FileSpecifier file = specifierOf(fileNames[f]);
        // Starting from kNotStored makes a throw count as a refusal, which ends in 72.
        int answer = MultispectralFileSet::kNotStored;
        Pixa::catchPixa([&] { answer = set->addFileToSet(file); });
        if (answer == MultispectralFileSet::kAccepted) {
            if (!kept || !*kept)
                kept = fileNames[f];
        } else if (answer == MultispectralFileSet::kUnreadable) {
            // A file the set cannot read is tolerated if no codec at all reads it, as with a text
            // file beside the bands. If some codec does read it, it is a foreign image and the set
            // is refused.
            Pixa::ImageFormatCodec* codec = nullptr;
            int found = -1;
            Pixa::catchPixa([&] { found = Pixa::FileReadDescriptor::findCodec(file, codec); });
            if (found == 0)
                return kNoCodec;
        } else {
            return kNoCodec;
        }
    }
    set.reset();
    if (!kept || !*kept)
        return kNoCodec;
    const VexErrorCode status = takeFileSettings(kept);
    // Set after the settings are in, so m_multiFile marks a set whose first accepted file was
    // really read. m_fileName is not filled here; the definition's reference name supplies it
    // later.
    m_multiFile = status == eOk;
    return status;
}

VexErrorCode VexiImageCreate::getDataFrom(const Pixa::Image* image, int colorMap)
{
    Pixa::ImageRep* rep = image ? Pixa::Image::rep(*image) : nullptr;
    if (!rep)
        return eInvalidParameter;
    // Colour maps belong to the custom multi-band definitions, which this builder does not
    // make: every image brings its own data model.
    (void)colorMap;
    delete m_colorSpace;
    m_colorSpace = rep->dataModel()->clone();
    m_pixelType = m_colorSpace->pixelType();
    m_size = rep->size();
    if (Pixa::FileReadDescriptor* descriptor = rep->readDescriptor()) {
        takeFileGeometry(*descriptor, true);
    } else {
        const DrGeVector3d x = Vexi::getUcsXAxis(database());
        m_width = x;
        // Without a file there is no density, so the width is one axis vector and the height
        // follows the proportions: 200 by 100 pixels give a height of half the width.
        m_height = Vexi::getUcsYAxis(database()) * (x.length() * m_size.height / m_size.width);
    }
    // The caller keeps its image and the builder gets a copy. The copy is made before the old
    // m_image is deleted, so a failed copy leaves that image in place.
    Pixa::Image* copy = nullptr;
    if (Pixa::catchPixa([&] { copy = new Pixa::Image(*image); }))
        return VexErrorCode(Drft::eOutOfMemory);
    delete m_image;
    m_image = copy;
    // Tells create not to make a blank image.
    m_imageGiven = true;
    return eOk;
}

VexErrorCode VexiImageCreate::getDataFrom(const DrDbObjectId& definitionId, int colorMap)
{
    m_sourceDefId = definitionId;
    VexiUtils* utils = VexiUtils::instance();
    VexiImpRasterImageDef* imp = utils ? utils->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, true) : nullptr;
    if (!imp)
        return eOk;
    // The copy outlives the definition's implementation, which can be closed at once. The call
    // below makes the builder's own copy, and this one is freed on return.
    std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
    imp->close();
    if (!copy)
        return eImageNotLoaded;
    return getDataFrom(copy.get(), colorMap);
}

// The unnamed name is ignored: m_fileName is what gets compared, without regard to case, so
// Plan.tif matches PLAN.TIF. An empty m_fileName matches nothing.
int VexiImageCreate::doesDefAlreadyExist(const VexiRmCString&, DrDbObjectId& id)
{
    if (!m_fileName || !*m_fileName)
        return 0;
    VexiUtils* utils = VexiUtils::instance();
    DrDbDictionary* dictionary = utils ? utils->openImageDictionary(DrDb::kForRead, true, database()) : nullptr;
    if (!dictionary)
        return 0;
    int found = 0;
    std::unique_ptr<DrDbDictionaryIterator> entries(dictionary->newIterator());
    for (; !found && entries && !entries->done(); entries->next()) {
        DrDbObject* object = nullptr;
        if (entries->getObject(object, DrDb::kForRead) != Drft::eOk)
            continue;
        if (const auto* definition = dynamic_cast<const DrDbRasterImageDef*>(object))
            if (strcasecmp(definition->activeFileName() ? definition->activeFileName() : "", m_fileName) == 0) {
                // The id is taken before the loop advances the iterator once more and then stops
                // on found.
                id = entries->objectId();
                found = 1;
            }
        object->close();
    }
    dictionary->close();
    return found;
}
