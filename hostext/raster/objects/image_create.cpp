// The builder's settings and its geometry.
#include "hostext/raster/objects/image_create.h"

#include "host/drdb/database.h"
#include "host/drdb/host_services.h"
#include "host/drge/tol.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "imaging/core/image/image.h"
#include "imaging/core/models/rgb_gray_model.h"
#include "imaging/core/models/rgb_palette_model.h"
#include "imaging/core/models/rgb_model.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr DrDbRasterImageDef::Units kMillimetres = DrDbRasterImageDef::kMillimeter;

// The length in drawing units of a run of pixels whose size is in millimetres. Without VexiUtils
// the units are not converted: 100 pixels of 0.5 give 50.
double drawingLength(int pixels, double pixelSize)
{
    VexiUtils* utils = VexiUtils::instance();
    return utils ? utils->pixelsToDrft(pixels, pixelSize, kMillimetres) : pixels * pixelSize;
}

// The reverse of drawingLength, as a fraction; callers round it themselves.
double pixelsOf(double length, double pixelSize)
{
    VexiUtils* utils = VexiUtils::instance();
    return utils ? utils->drftToPixels(length, pixelSize, kMillimetres) : length / pixelSize;
}

}  // namespace

VexiImageCreate::VexiImageCreate(DrDbDatabase* database) : m_database(database)
{
    // The parameter hides the method of the same name, hence this->. The method falls back to the
    // working database when null was passed.
    DrDbDatabase* drawing = this->database();
    // Both vectors start as the axes of the user coordinate system, which gives recomputeVectors a
    // direction before a size is set.
    m_width = Vexi::getUcsXAxis(drawing);
    m_height = Vexi::getUcsYAxis(drawing);
    if (const std::uint32_t* palette = s_pServices ? s_pServices->colorPalette() : nullptr)
        m_color = int(0xC2000000u | (palette[7] & 0x00FFFFFFu));
    if (drawing)
        m_blockId = drawing->currentSpaceId();
}

VexiImageCreate::~VexiImageCreate()
{
    // The builder owns both objects, and setColorSpace stores a clone for that reason.
    delete m_colorSpace;
    delete m_image;
}

DrDbDatabase* VexiImageCreate::database() const
{
    if (m_database)
        return m_database;
    return s_pServices ? s_pServices->workingDatabase() : nullptr;
}

// Keeps the directions and sets the lengths from pixels, resolution and scale. Without unit
// conversion, 200 pixels of 0.5 at scale 2 give a width of 200. Both vectors must be non-zero to
// have a direction.
void VexiImageCreate::recomputeVectors()
{
    m_width = m_width.normal() * (drawingLength(m_size.width, m_resolution.x) * m_scale.x);
    m_height = m_height.normal() * (drawingLength(m_size.height, m_resolution.y) * m_scale.y);
}

VexErrorCode VexiImageCreate::setSize(const Pixa::Size& size)
{
    if (size.width <= 0 || size.height <= 0)
        return eNeedPositiveNonZero;
    m_size = size;
    recomputeVectors();
    return eOk;
}

VexErrorCode VexiImageCreate::setScale(const DrGeVector2d& scale)
{
    if (scale.x <= 0 || scale.y <= 0)
        return eNeedPositiveNonZero;
    m_scale = scale;
    recomputeVectors();
    return eOk;
}

// Works the other way from setSize: the vector is taken as given and the scale follows from it,
// while the pixel count stays. The division needs a non-zero pixel width and resolution.
VexErrorCode VexiImageCreate::setWidth(const DrGeVector3d& width)
{
    if (width.isZeroLength())
        return eZeroLengthDimension;
    m_width = width;
    m_scale.x = width.length() / drawingLength(m_size.width, m_resolution.x);
    return eOk;
}

VexErrorCode VexiImageCreate::setHeight(const DrGeVector3d& height)
{
    if (height.isZeroLength())
        return eZeroLengthDimension;
    m_height = height;
    m_scale.y = height.length() / drawingLength(m_size.height, m_resolution.y);
    return eOk;
}

VexErrorCode VexiImageCreate::setOrientation(const DrGeVector3d& width, const DrGeVector3d& height)
{
    if (width.isZeroLength() || height.isZeroLength())
        return eZeroLengthDimension;
    setWidth(width);
    setHeight(height);
    // One scale for both directions: the pixel count of the longer side follows.
    Pixa::Size size = m_size;
    // The smaller scale wins and the other side gets more pixels. For 100 x 100 pixels of size 1,
    // without unit conversion, a width of 200 and a height of 100 give scales 2 and 1; the scale
    // becomes 1 and the size 200 x 100.
    if (m_scale.x > m_scale.y) {
        m_scale.x = m_scale.y;
        size.width = int(pixelsOf(width.length() / m_scale.x, m_resolution.x) + 0.5);
    } else if (m_scale.x < m_scale.y) {
        m_scale.y = m_scale.x;
        size.height = int(pixelsOf(height.length() / m_scale.y, m_resolution.y) + 0.5);
    }
    // Sets both vectors again from the rounded pixel counts, so their lengths can differ slightly
    // from those passed in.
    setSize(size);
    return eOk;
}

// The angle counts from the axes of the user coordinate system, not from the present direction, so
// repeating a call does not turn the image further. Lengths, and with them the scale, are kept.
VexErrorCode VexiImageCreate::setRotation(double angle, const DrGeVector3d& normal)
{
    const DrGeVector3d x = Vexi::getUcsXAxis(database()).rotateBy(angle, normal).normal();
    const DrGeVector3d y = Vexi::getUcsYAxis(database()).rotateBy(angle, normal).normal();
    m_width = x * m_width.length();
    m_height = y * m_height.length();
    return eOk;
}

VexErrorCode VexiImageCreate::getRotation(double& angle, DrGeVector3d& normal) const
{
    // This is the plain cross product, so its length depends on both vectors and is not 1.
    normal = m_width.crossProduct(m_height);
    angle = m_width.angleTo(Vexi::getUcsXAxis(database()), normal);
    return eOk;
}

VexErrorCode VexiImageCreate::setResolutionMMPerPixel(const DrGeVector2d& resolution)
{
    if (resolution.x <= 0 || resolution.y <= 0)
        return eNeedPositiveNonZero;
    // Stored before the checks below, so it stays set when one of them returns an error.
    m_resolution = resolution;
    DrDbDatabase* drawing = database();
    VexiUtils* utils = VexiUtils::instance();
    if (!drawing || !utils)
        return VexErrorCode(Drft::eNullObjectPointer);
    const double widthMm = utils->convertValue(m_width.length(), drawing->insunits(), DrDb::kUnitsMillimeters);
    const double heightMm = utils->convertValue(m_height.length(), drawing->insunits(), DrDb::kUnitsMillimeters);
    // The vectors and the scale stay fixed and the pixel count follows: 100 mm at 0.5 mm per pixel
    // and scale 1 give 200 pixels. A side that comes to less than half a pixel rounds to 0 and is
    // refused.
    const int width = int(widthMm / (resolution.x * m_scale.x) + 0.5);
    const int height = int(heightMm / (resolution.y * m_scale.y) + 0.5);
    if (width <= 0 || height <= 0)
        return eInvalidParameter;
    m_size = Pixa::Size(width, height);
    return eOk;
}

VexErrorCode VexiImageCreate::setColorType(Vexi::ColorType type)
{
    delete m_colorSpace;
    // Cleared before the switch, so a type without a case leaves no model rather than a pointer to
    // the deleted one.
    m_colorSpace = nullptr;
    using Attributes = Pixa::DataModelAttributes;
    switch (type) {
    case Vexi::kBitonal:
        m_colorSpace = new Pixa::BitonalModel;
        m_pixelType = Attributes::kBitonal;
        break;
    case Vexi::kGray:
        m_colorSpace = new Pixa::RgbGrayModel;
        m_pixelType = Attributes::kGray;
        break;
    case Vexi::kPalette: {
        Pixa::RgbColor entries[256];
        LOGPALETTE* palette = nullptr;
        if (getDrftPalette(palette)) {
            for (int i = 0; i < 256; ++i)
                entries[i] = Pixa::RgbColor(palette->palPalEntry[i].peRed, palette->palPalEntry[i].peGreen,
                                            palette->palPalEntry[i].peBlue, 0);
            // getDrftPalette allocates an array of unsigned char, so it must be deleted as one.
            delete[] reinterpret_cast<unsigned char*>(palette);
        }
        m_colorSpace = new Pixa::RgbPaletteModel(256, entries);
        m_pixelType = Attributes::kPalette;
        break;
    }
    case Vexi::kRgb24:
        m_colorSpace = new Pixa::RgbModel(24);
        m_pixelType = Attributes::kRgb;
        break;
    case Vexi::kRgb32:
        m_colorSpace = new Pixa::RgbModel(32);
        m_pixelType = Attributes::kRgb;
        break;
    }
    return eOk;
}

Vexi::ColorType VexiImageCreate::colorType() const
{
    switch (m_pixelType) {
    case Pixa::DataModelAttributes::kGray: return Vexi::kGray;
    case Pixa::DataModelAttributes::kPalette: return Vexi::kPalette;
    // The depth is not kept in the pixel type, so a builder set to kRgb24 reports kRgb32.
    case Pixa::DataModelAttributes::kRgb: return Vexi::kRgb32;
    default: return Vexi::kBitonal;
    }
}

// The caller keeps its model, and null clears the builder's. The pixel type is not derived from
// the model; setPixTyp sets it.
VexErrorCode VexiImageCreate::setColorSpace(Pixa::DataModel* model)
{
    delete m_colorSpace;
    m_colorSpace = model ? model->clone() : nullptr;
    return eOk;
}

VexErrorCode VexiImageCreate::setPixTyp(const Pixa::DataModelAttributes::PixelType& type)
{
    m_pixelType = type;
    return eOk;
}

VexErrorCode VexiImageCreate::setOrigin(const DrGePoint3d& origin)
{
    m_origin = origin;
    return eOk;
}

VexErrorCode VexiImageCreate::setColor(int color)
{
    m_color = color;
    return eOk;
}

VexErrorCode VexiImageCreate::setColormapId(int id)
{
    m_colormapId = id;
    return eOk;
}

// The block id still refers to the former drawing's space, so setBlockId has to follow when the
// drawing changes.
VexErrorCode VexiImageCreate::setDatabase(DrDbDatabase* database)
{
    if (!database)
        return VexErrorCode(Drft::eNullObjectPointer);
    m_database = database;
    return eOk;
}

VexErrorCode VexiImageCreate::setBlockId(const DrDbObjectId& id)
{
    m_blockId = id;
    return eOk;
}

VexErrorCode VexiImageCreate::setResolutionUnits(DrDbRasterImageDef::Units units)
{
    m_units = units;
    return eOk;
}

VexErrorCode VexiImageCreate::setAllowDefMatch(int allow)
{
    m_allowDefMatch = allow;
    return eOk;
}

VexErrorCode VexiImageCreate::setAllowPathError(int allow)
{
    m_allowPathError = allow;
    return eOk;
}

// On success the caller owns the palette; on false the pointer is left as it was.
bool VexiImageCreate::getDrftPalette(LOGPALETTE*& palette)
{
    const std::uint32_t* colours = s_pServices ? s_pServices->colorPalette() : nullptr;
    if (!colours)
        return false;
    // LOGPALETTE already contains one entry, so 255 more make 256.
    auto* bytes = new (std::nothrow) unsigned char[sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)];
    if (!bytes)
        return false;
    palette = reinterpret_cast<LOGPALETTE*>(bytes);
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
        PALETTEENTRY& entry = palette->palPalEntry[i];
        // The host's colours have red in bits 16 to 23 and blue in the low byte: 0x00FF8000 gives
        // 255, 128, 0.
        entry.peRed = BYTE(colours[i] >> 16);
        entry.peGreen = BYTE(colours[i] >> 8);
        entry.peBlue = BYTE(colours[i]);
        entry.peFlags = 0;
    }
    return true;
}
