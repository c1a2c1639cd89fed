#pragma once
// An image's one transparent colour: applied to its pixels (the alpha of the matching
// palette entry or gray level, or of the matching RGB pixels) through an edit session,
// switched on in the entity's display, kept per definition by the module's definition
// implementation, and carried in drawings as an extension record on the image entity.
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "imaging/core/values/image_pixel.h"
#include "kernel/draw/error_code.h"

class DrDbDatabase;
class DrDbRasterImage;
namespace Pixa {
class Image;
class RowProviderInterface;
}

class VEXI_IB_API VexiColorUtils {
public:
    // The transparency-colour dictionary of older drawings, in the named objects.
    static const char* const kDictionaryName;
    // The extension records on an image entity: the colour, and an older marker.
    static const char* const kColorRecordName;
    static const char* const kActiveRecordName;

    VexiColorUtils() = default;

    // The whole operation on an entity (or, for a null image id, on the definition): the
    // pixels through an edit session, the entity's transparency display, the definition's
    // colour. -44 for an entity that does not open, -42 for an unloaded definition, the
    // edit session's codes otherwise.
    VexErrorCode applyTransColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel, DrDbObjectId definitionId);
    // The image of an entity made ready for an edit to paint what it removes with the
    // definition's edit colour, through an edit session when that changes the image: the
    // entity's transparency and the definition's colour stay as they were, and no pixel
    // shows otherwise. 0, -44 for an entity that does not open, the session's codes.
    VexErrorCode applyEditColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel);
    // The same on an image in memory: RGB takes an alpha of each pixel (a gray or palette
    // image becomes RGB with alpha for an RGB colour), a palette entry the colour of
    // removed pixels, hidden, a gray level its alpha 0, 16-bit gray an alpha; whatever the
    // image hid before stays hidden. The clear colour becomes the colour. 0; -49 for a
    // multi-resolution image.
    VexErrorCode applyEditColor(Pixa::Image* image, Pixa::ImagePixel pixel);
    // Whether rows of the image made ready on their way (readyRows) are the rows of the
    // image made ready: an RGB colour for an image without alpha (RGB, gray, palette). An
    // edit that builds its result from such rows makes no ready copy of the image first.
    static bool readiesOnTheWay(Pixa::Image& image, Pixa::ImagePixel pixel);
    // The rows as applyEditColor makes the image's for the colour, where readiesOnTheWay
    // holds for their image; other rows as they are. Owns rows.
    static Pixa::RowProviderInterface* readyRows(Pixa::RowProviderInterface* rows, Pixa::ImagePixel pixel);
    // The colour applied to an image in memory, hidden besides what the image hid before:
    // 0; -2 for a bitonal image, which still gets the clear colour; -49 for a
    // multi-resolution image or a cancelled meter.
    VexErrorCode applyTransColor(Pixa::Image* image, Pixa::ImagePixel pixel);
    // The definition's colour, and whether the entity shows it transparent.
    bool getTransparencyColor(const DrDbObjectId& imageId, Pixa::ImagePixel& pixel);
    // Turns the colour record of an entity of an opened drawing back into the definition's
    // live colour, applied to the image; the record is consumed once the colour is set.
    void convertXRecordToColor(DrDbRasterImage* image);
    VexErrorCode getDictionaryId(DrDbDatabase* database, DrDbObjectId& id);
    // The colour of the record (red in the lowest byte); the record is erased whether or
    // not its data could be read.
    bool readXRecord(const DrDbObjectId& record, DrDbDatabase* database, Pixa::RgbColor& color);
    bool isMultiRes(Pixa::Image* image);

private:
    // The whole operation; the entity's transparency is switched on when show is set.
    VexErrorCode applyColor(const DrDbObjectId& imageId, Pixa::ImagePixel pixel, DrDbObjectId definitionId,
                            bool show);
    VexErrorCode applyTransparency32(Pixa::Image* image, Pixa::ImagePixel& pixel);
    VexErrorCode applyTransparencyIndexed(Pixa::Image* image, Pixa::ImagePixel& pixel);
    VexErrorCode applyTransparencyGray(Pixa::Image* image, Pixa::ImagePixel& pixel);
};
