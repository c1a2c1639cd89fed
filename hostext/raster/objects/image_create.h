#pragma once
// The builder that puts raster images into a drawing: an image definition, an image entity
// placed in a block, and the persistent reactor that links the two. The caller fills it from
// a file, a set of band files, an existing definition, an image in memory, or by setting
// size, colour type and geometry, then creates. The edit sessions make the definition of a
// split with it.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "host/drge/point3d.h"
#include "host/drge/vector2d.h"
#include "host/drge/vector3d.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "platform/mfc/gdi_types.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;
namespace Pixa {
class FileReadDescriptor;
class Image;
}  // namespace Pixa

class VEXI_IB_API VexiImageCreate {
public:
    // Null: the host's working drawing.
    explicit VexiImageCreate(DrDbDatabase* database = nullptr);
    virtual ~VexiImageCreate();
    VexiImageCreate(const VexiImageCreate&) = delete;
    VexiImageCreate& operator=(const VexiImageCreate&) = delete;

    // Definition, entity and reactor from what the builder holds (a blank image of its
    // size and colour space when it holds neither image nor file).
    virtual VexErrorCode create(DrDbObjectId& entityId, bool load);
    virtual VexErrorCode createQrImg(Pixa::Image*& image);
    virtual VexErrorCode createDrDbRasterImageDef(DrDbObjectId& definitionId, Pixa::Image* image, int useFile,
                                                  bool load);
    virtual VexErrorCode createDrDbRasterImage(DrDbObjectId& entityId, const DrDbObjectId& definitionId);
    virtual VexErrorCode createDrDbRasterImageDefReactor(const DrDbObjectId& entityId,
                                                         const DrDbObjectId& definitionId);
    virtual Pixa::Size size() const { return m_size; }
    virtual VexErrorCode setSize(const Pixa::Size& size);
    virtual DrGePoint3d origin() const { return m_origin; }
    virtual VexErrorCode setOrigin(const DrGePoint3d& origin);
    virtual VexErrorCode setOrientation(const DrGeVector3d& width, const DrGeVector3d& height);
    virtual DrGeVector3d width() const { return m_width; }
    virtual VexErrorCode setWidth(const DrGeVector3d& width);
    virtual DrGeVector3d height() const { return m_height; }
    virtual VexErrorCode setHeight(const DrGeVector3d& height);
    virtual VexErrorCode getRotation(double& angle, DrGeVector3d& normal) const;
    virtual VexErrorCode setRotation(double angle, const DrGeVector3d& normal);
    virtual DrGeVector2d scale() const { return m_scale; }
    virtual VexErrorCode setScale(const DrGeVector2d& scale);
    virtual int color() const { return m_color; }
    virtual VexErrorCode setColor(int color);
    virtual VexErrorCode setColormapId(int id);
    virtual DrDbDatabase* database() const;
    virtual VexErrorCode setDatabase(DrDbDatabase* database);
    virtual Pixa::DataModelAttributes::PixelType pixTyp() const { return m_pixelType; }
    virtual VexErrorCode setPixTyp(const Pixa::DataModelAttributes::PixelType& type);
    virtual Pixa::DataModel* colorSpace() const { return m_colorSpace; }
    virtual VexErrorCode setColorSpace(Pixa::DataModel* model);
    virtual Vexi::ColorType colorType() const;
    virtual VexErrorCode setColorType(Vexi::ColorType type);
    virtual DrDbObjectId blockId() const { return m_blockId; }
    virtual VexErrorCode setBlockId(const DrDbObjectId& id);
    virtual DrGeVector2d resolutionMMPerPixel() const { return m_resolution; }
    virtual VexErrorCode setResolutionMMPerPixel(const DrGeVector2d& resolution);
    virtual DrDbRasterImageDef::Units resolutionUnits() const { return m_units; }
    virtual VexErrorCode setResolutionUnits(DrDbRasterImageDef::Units units);
    virtual int allowDefMatch() const { return m_allowDefMatch; }
    virtual VexErrorCode setAllowDefMatch(int allow);
    virtual int allowPathError() const { return m_allowPathError; }
    virtual VexErrorCode setAllowPathError(int allow);
    // Settings of an existing definition's image: 0 without change when its implementation
    // does not open, -42 when it has no image.
    virtual VexErrorCode getDataFrom(const DrDbObjectId& definitionId, int colorMap);
    // Settings of an image in memory (colour map -1: its own data model).
    virtual VexErrorCode getDataFrom(const Pixa::Image* image, int colorMap);
    // Settings of the first file of a multispectral band set: 72 when no one codec reads
    // the files as one set.
    virtual VexErrorCode getDataFrom(const DrArray<VexiRmCString>& fileNames);
    // Settings of an image file: -2 for an empty name, 72 when no codec reads it.
    virtual VexErrorCode getDataFrom(const VexiRmCString& fileName);

    bool isMultiFileSet() const { return m_multiFile; }
    VexiRmCString fileName() const { return m_fileName; }

protected:
    virtual int doesDefAlreadyExist(const VexiRmCString& fileName, DrDbObjectId& id);
    virtual VexErrorCode addDefToDictionary(DrDbObjectId& id, DrDbRasterImageDef* definition,
                                            const VexiRmCString& key);
    // The host's 256 colours; the caller frees the palette with delete[] of its bytes.
    virtual bool getDrftPalette(LOGPALETTE*& palette);

private:
    // Colour space, size, densities, vectors and resolution of a file a codec reads; 72
    // when none does.
    VexErrorCode takeFileSettings(const char* path);
    // Size, densities, vectors and resolution from an open file.
    void takeFileGeometry(Pixa::FileReadDescriptor& descriptor, bool takeSize);
    void recomputeVectors();

    Pixa::Size m_size{10, 10};
    DrGePoint3d m_origin;
    DrGeVector3d m_width;
    DrGeVector3d m_height;
    int m_color = int(0xC2FFFFFFu);
    int m_colormapId = -1;
    DrDbDatabase* m_database = nullptr;
    Pixa::DataModelAttributes::PixelType m_pixelType = Pixa::DataModelAttributes::kRgb;
    Pixa::DataModel* m_colorSpace = nullptr;
    DrDbObjectId m_blockId;
    DrDbObjectId m_sourceDefId;
    DrGeVector2d m_scale{1, 1};
    DrGeVector2d m_resolution{300, 300};
    DrDbRasterImageDef::Units m_units = DrDbRasterImageDef::kInch;
    VexiRmCString m_fileName;
    DrArray<VexiRmCString> m_fileNames{0, 8};
    Pixa::Image* m_image = nullptr;
    bool m_imageGiven = false;
    int m_allowDefMatch = 1;
    int m_allowPathError = 0;
    bool m_multiFile = false;
};
