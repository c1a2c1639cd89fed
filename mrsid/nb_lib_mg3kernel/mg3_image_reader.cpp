#include "mrsid/nb_lib_mg3kernel/mg3_image_reader.h"

#include "mrsid/kit/compat_stream_adapter.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/image_metadata.h"
#include "mrsid/kit/metadata_element.h"
#include "mrsid/nb_lib_mg3kernel/mg3_api_lib/mg3_file_version.h"
#include "mrsid/nb_lib_mg3kernel/mg3_container.h"
#include "mrsid/nb_lib_mg3kernel/mg3_image_decoder.h"

#include <cmath>
#include <cstring>

namespace Nimbrel {

namespace {

constexpr int32_t kMultispectralScheme = 3000;

void throwOnFailure(int32_t status)
{
    if (status != 0)
        mg3StatusToException(status);
}

}  // namespace

Mg3ImageReader::Mg3ImageReader(CompatStream& stream) : m_stream(&stream)
{
    m_adapter = std::make_unique<CompatStreamAdapter>(stream, false);
    m_container = std::make_unique<Mg3StreamContainer>(*m_adapter);
    throwOnFailure(m_container->open());
    m_image = std::make_unique<Mg3ContainerImage>(*m_container, 0, m_container->hasSeveralImages());
    throwOnFailure(m_image->init());
    m_metadata = std::make_unique<Mg3ImageMetadata>(*m_image);

    m_width = m_image->width();
    m_height = m_image->height();
    m_dither = false;
    readDataType();
    readGeoreferenceOf();
    const ImageMetadata& metadata = *m_metadata;
    // A table is one entry per row of band values; any other width cannot fill the
    // image's pixels, so such a table is left out rather than read past its rows.
    if (metadata.contains("IMAGE::INPUT_LUT") &&
        metadata.getElement("IMAGE::INPUT_LUT").getDimensions().getWidth() == getNumBands())
        readInputTable(metadata);
    readNoData();
}

Mg3ImageReader::~Mg3ImageReader() = default;

void Mg3ImageReader::readDataType()
{
    const Mg3ImageInfo& info = *m_image->info();
    int32_t dataType = 0;
    switch (info.bitsPerSample()) {
    case 8: dataType = kUint8; break;
    case 16: dataType = kUint16; break;
    default: throw UnsupportedImageFormatException();
    }
    const int32_t scheme = mg3ColorSpaceToScheme(info.inputColorSpace);
    m_colorSpace = scheme == kMultispectralScheme ? ColorSpace(scheme, info.numComponents) : ColorSpace(scheme);
    // The decoders deliver one sample per component: a colour space of another sample
    // count would make every pixel read past its strip.
    if (m_colorSpace.getNumSamples() < 1 || m_colorSpace.getNumSamples() != info.numComponents)
        throw UnsupportedImageFormatException();
    m_properties = PixelProperties(0, m_colorSpace, dataType);

    const double minimum = double(uint32_t(info.dynamicRangeMin));
    const double maximum = double(uint32_t(info.dynamicRangeMax));
    m_dynamicRangeWindow = maximum - minimum + 1.0;
    m_dynamicRangeLevel = (minimum + maximum) * 0.5;
}

void Mg3ImageReader::readGeoreferenceOf()
{
    m_georeferenced = false;
    m_xResolution = m_yResolution = 1.0;
    m_xOrigin = m_yOrigin = m_xRotation = m_yRotation = 0.0;
    if (m_image->hasGeoData()) {
        m_xOrigin = m_image->xUpperLeft();
        m_yOrigin = m_image->yUpperLeft();
        m_xResolution = std::fabs(m_image->xResolution());
        m_yResolution = std::fabs(m_image->yResolution());
        m_georeferenced = true;
        if (m_yOrigin == 0.0)
            m_yOrigin = double(m_height) - 1.0;
        return;
    }
    // Without a georeference record the metadata keys decide; an image without them
    // counts rows from the bottom.
    readGeoreference(*m_metadata);
}

void Mg3ImageReader::readNoData()
{
    const Mg3PixelValue* background = m_image->backgroundPixel();
    if (!m_image->hasBackgroundPixel() || !background) {
        readDefaultData(*m_metadata);
        return;
    }
    m_defaultData.reset();
    const int32_t bands = getNumBands();
    const bool bytes = background->type() == Mg3DataType::kUint8;
    // A pixel with fewer values than bands leaves bands without a value: it is no no-data
    // pixel of this image.
    if ((!bytes && background->type() != Mg3DataType::kUint16) || background->count() < bands)
        return;
    // Stored at the image's own sample width, which is what the default pixel reads.
    const bool wide = getDataType() == kUint16;
    auto data = std::make_unique<uint8_t[]>(size_t(bands) * (wide ? 2 : 1));
    for (int32_t band = 0; band < bands; ++band) {
        const uint16_t value = bytes ? background->byteValue(uint16_t(band)) : background->wordValue(uint16_t(band));
        if (wide)
            std::memcpy(&data[size_t(band) * 2], &value, 2);
        else
            data[size_t(band)] = uint8_t(value);
    }
    m_defaultData = std::move(data);
}

int32_t Mg3ImageReader::getNumLevels() const
{
    return m_image->numLevels();
}

uint8_t Mg3ImageReader::getVersion(SidVersion& version) const
{
    const Mg3FileVersion* fileVersion = m_image->version();
    version = fileVersion ? SidVersion{fileVersion->getMajor(), fileVersion->getMinor(), fileVersion->getRevision()}
                          : SidVersion{};
    return version[2];
}

const ImageMetadata& Mg3ImageReader::getMetadata() const
{
    return *m_metadata;
}

ImageDecoder* Mg3ImageReader::createDecoder()
{
    auto decoder = std::make_unique<Mg3ImageDecoder>(*m_image, *m_stream);
    if (decoder->init() != 0)
        return nullptr;
    return decoder.release();
}

}  // namespace Nimbrel
