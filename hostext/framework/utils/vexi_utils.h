#pragma once
// The module's shared operations on raster images and their drawing objects: opening them
// by id with a class check, among others. One instance per process, made at the module's
// start and destroyed at its unload; the instance holds no state.
#include "host/base/dr_array.h"
#include "host/drdb/database.h"
#include "host/drdb/object.h"
#include "host/drge/circ_arc2d.h"
#include "host/drge/circ_arc3d.h"
#include "host/drge/linear_ent2d.h"
#include "host/drge/linear_ent3d.h"
#include "host/drge/matrix3d.h"
#include "host/drge/point2d.h"
#include "host/drge/point3d.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/export.h"
#include "imaging/core/codec/format_codec_correlation.h"
#include "imaging/core/values/image_pixel.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

class DrCmColor;
class DrCmEntityColor;
class DrDbDictionary;
class DrDbEntity;
class DrDbRasterImage;
class RasterImageDefImp;
class RasterImageImp;
class VexiDbColor;
class VexiDbRasterImage;
class VexiDbRasterImageDef;
class VexiImpRasterImage;
class VexiImpRasterImageDef;
class VexiPixaRasterImageDefImp;
namespace Pixa {
class DataModel;
}

class VEXI_IB_API VexiUtils {
public:
    VexiUtils() = default;
    VexiUtils(const VexiUtils&) = delete;
    VexiUtils& operator=(const VexiUtils&) = delete;
    virtual ~VexiUtils();

    // Makes the instance unless there is one.
    static void create();
    // The instance; null before create and after destroy.
    static VexiUtils* instance();
    static void destroy();

    // The object open in the mode, erased ones only when allowed; null when it cannot be
    // opened or is not of the class the name gives (a raster image or image definition, or
    // a class derived from it), with nothing left open. The caller closes what it gets.
    DrDbEntity* openDrDbEntity(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbObject* openDrDbObject(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbRasterImage* openDrDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    DrDbRasterImageDef* openDrDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    // The same for the enabler's own image entity and definition (those made of bands) and
    // the older transparency colour object; a null colour id opens nothing.
    VexiDbRasterImage* openVexiDbRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    VexiDbRasterImageDef* openVexiDbRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    VexiDbColor* openVexiDbColor(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);

    // The object's implementation of the module ("VEXIIB"), added to its chain when it has
    // none; null (the object closed again) when it cannot be opened or still has none. The
    // caller closes the object through the implementation's close.
    VexiImpRasterImage* openVexiImpRasterImage(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);
    VexiImpRasterImageDef* openVexiImpRasterImageDef(const DrDbObjectId& id, DrDb::OpenMode mode, bool openErased);

    // The first implementation of the object's chain with the id (compared exactly), else
    // null. The get forms have the implementation services add the id's implementation
    // when it is missing and look once more.
    static RasterImageImp* findImageImp(const DrDbRasterImage* image, const VexiRmCString& id);
    static RasterImageDefImp* findDefImp(const DrDbRasterImageDef* definition, const VexiRmCString& id);
    static RasterImageImp* getRasterImageImp(const DrDbRasterImage* image, const VexiRmCString& id);
    static RasterImageDefImp* getRasterImageDefImp(const DrDbRasterImageDef* definition, const VexiRmCString& id);
    static VexiImpRasterImage* getVexiImpRasterImage(const DrDbRasterImage* image);
    static VexiImpRasterImageDef* getVexiImpRasterImageDef(const DrDbRasterImageDef* definition);
    // The first implementation of the chain that works on imaging-library images, or null.
    static VexiPixaRasterImageDefImp* getVexiImpRasterImageDefChain(const DrDbRasterImageDef* definition);

    // The per-user "ErrorMode" setting: 0 (written when missing) turns assertion boxes off.
    enum ErrorMode : int { kErrorBoxesOff = 0 };
    enum CogoPointCode : int { kCogoOk = 0, kCogoNotAvailable = 3 };

    // Unit codes between the host's insertion units, the image definition's units and the
    // imaging library's correlation units; 0 where a code has no counterpart.
    static DrDbRasterImageDef::Units drDbToDefUnits(DrDb::UnitsValue units);
    static DrDb::UnitsValue defToDrDbUnits(DrDbRasterImageDef::Units units);
    static Pixa::FormatCodecCorrelation::Units defToPixaUnits(DrDbRasterImageDef::Units units);
    static DrDbRasterImageDef::Units pixaToDefUnits(Pixa::FormatCodecCorrelation::Units units);
    // The value in the other unit through the host's converter; unchanged when it fails.
    double convertValue(double value, DrDbRasterImageDef::Units from, DrDbRasterImageDef::Units to);
    double convertValue(double value, DrDb::UnitsValue from, DrDb::UnitsValue to);
    // The unit's name (0: the host application's default units): the host's own, or, unless
    // hostNames, the module's plural where the host gives a singular. Answers text's text.
    const char* unitsToString(DrDbRasterImageDef::Units units, VexiRmCString& text, bool hostNames);
    const char* unitsToString(DrDb::UnitsValue units, VexiRmCString& text, bool hostNames);
    // Drawing lengths in the working drawing's insertion units to pixels and back; without a
    // working drawing the value (pixel count) unchanged.
    double drftToPixels(double value, double pixelSize, DrDbRasterImageDef::Units imageUnits);
    double drftToPixels(double value, DrDbRasterImageDef::Units from, double pixelSize, DrDbRasterImageDef::Units to);
    double pixelsToDrft(int pixels, double pixelSize, DrDbRasterImageDef::Units imageUnits);
    double pixelsToDrft(int pixels, DrDbRasterImageDef::Units to, double pixelSize, DrDbRasterImageDef::Units from);
    // The angle from the world's x axis to the working drawing's user x axis, in radians,
    // negative when that axis points below the world's x axis; 0 without a working drawing.
    double angleFromWcsXToUcsX();

    // Model points to the image's pixel plane and back, through its pixel-to-model
    // transform; the id forms answer an empty list (a default point) when the image does not
    // open.
    DrArray<DrGePoint2d> modelToImage(const DrDbRasterImage* image, const DrArray<DrGePoint3d>& points);
    DrArray<DrGePoint3d> imageToModel(const DrDbRasterImage* image, const DrArray<DrGePoint2d>& points);
    DrArray<DrGePoint2d> modelToImage(const DrDbObjectId& image, const DrArray<DrGePoint3d>& points);
    DrArray<DrGePoint3d> imageToModel(const DrDbObjectId& image, const DrArray<DrGePoint2d>& points);
    DrGePoint2d modelToImage(const DrDbObjectId& image, const DrGePoint3d& point);
    DrGePoint3d imageToModel(const DrDbObjectId& image, const DrGePoint2d& point);

    // The image's pixel-to-model transform; the status of opening it or the host's answer.
    VexErrorCode getPixelToModel(const DrDbObjectId& image, DrGeMatrix3d& out);
    // The vector in the pixel plane; the zero vector when the image does not open.
    DrGeVector3d modelToImage(const DrDbObjectId& image, const DrGeVector3d& vector);
    // Every point through the matrix (x and y kept, or z 0 taken); 0 for no points, else 1.
    int convertToPixel(const DrArray<DrGePoint3d>& points, const DrGeMatrix3d& m, DrArray<DrGePoint2d>& out);
    int convertToModel(const DrArray<DrGePoint2d>& points, const DrGeMatrix3d& m, DrArray<DrGePoint3d>& out);
    // The image's definition id; the status of opening the image.
    VexErrorCode getRasterImageDefId(const DrDbObjectId& image, DrDbObjectId& definition);
    // Inside the image's closed boundary; false when it does not open or has no vertices.
    bool pointInImage(const DrGePoint3d& point, const DrDbObjectId& image);

    // Half the absolute shoelace sum, the last vertex joined to the first.
    double areaOfPolygon(const DrArray<DrGePoint3d>& vertices);
    // Even-odd test on x and y against a closed vertex list (last vertex repeats the
    // first): a point on a left or bottom edge is inside, on a right or top edge outside.
    bool pointInPolygon(const DrGePoint3d& point, const DrArray<DrGePoint3d>& vertices);
    // The current sentinel's images that the polyline (closed when closed is non-zero)
    // crosses or, open, starts inside; 1 when some were found. An image that does not open
    // ends the walk with 0.
    int intersectingImages(const DrArray<DrGePoint3d>& points, DrArray<DrDbObjectId>& out, int closed);
    int intersectingImages(const DrGeCircArc3d& arc, DrArray<DrDbObjectId>& out);
    // Some element within 2^-23 of the value.
    bool arrayContains(const DrArray<double>& values, const double& value);

    // The colour of a pixel of the model: bitonal the host's colour of index 0, gray, palette
    // (an entry the palette does not have is black) and RGB; false for other types.
    bool pixelColor(const Pixa::DataModel& model, Pixa::ImagePixel pixel, Pixa::RgbColor& out);
    // The same for a pixel of the image entity's loaded image; false when the entity, its
    // definition's implementation or its image is missing.
    bool pixelColor(const DrDbObjectId& image, Pixa::ImagePixel pixel, Pixa::RgbColor& out);
    // The pixel of the entity's image under the model point; false outside its boundary or
    // its pixels. A bitonal out only learns that the point is inside (value 0).
    bool getPixelAt(const DrDbObjectId& image, const DrGePoint3d& point, Pixa::ImagePixel& out);
    // The host's 32-bit colour word as a colour by value (0xC2 in its top byte); index 7
    // and the colours that defer to others take the host settings' colour of index 7.
    VexErrorCode getTrueColor(const DrCmColor& color, int& out);
    VexErrorCode setTrueColor(DrCmEntityColor& color);
    VexErrorCode setTrueColor(DrCmColor& color);
    // getTrueColor of the image entity's colour; the status of opening it.
    VexErrorCode getFgColor(const DrDbObjectId& image, int& out);

    // Creates every folder of the path ('\\' or '/' between folders, "\\\\server\\" kept
    // as its root); true when all exist at the end.
    bool createDirectory(const VexiRmCString& path);
    // True when no temporary file can be made in the folder (empty: the current one).
    bool isDirectoryReadOnly(const VexiRmCString& folder);
    // A fresh temporary file name in the folder (empty: the system's temporary folder; a
    // name that is no folder: its folder part, as for a URL's local copy, and without one
    // the current folder), the file itself not left behind; a given unique number only
    // names the file. -13 with an assertion report when there is no folder or no file can
    // be named.
    VexErrorCode generateTempFileName(VexiRmCString& out, const VexiRmCString& folder, const VexiRmCString& prefix,
                                      unsigned unique);
    // "ecwp://" anywhere, else the host's URL test.
    bool isURL(const char* name);
    // The host's local file for a URL; its answer, out set when non-zero.
    int getInetRealFileName(const char* url, VexiRmCString& out);
    // A local copy of a URL: 0, the transfer's failure, or 20048 for a name that is no URL.
    Drft::ErrorStatus getInetTempFileName(const char* url, VexiRmCString& out);
    // The file the host finds for the name on its search paths: true, and the name
    // replaced by the found one, when the host accepts it as an image's source.
    bool findRasterFile(VexiRmCString& name);

    // The drawing's image dictionary (null: the working drawing's), made when asked;
    // announced on the bus when it opens.
    DrDbDictionary* openImageDictionary(DrDb::OpenMode mode, bool create, DrDbDatabase* database);

    int errorMode();

    // Adds reactor to the drawing (null: the working one) owned by owner, and makes it one
    // of owner's persistent reactors. 15 when owner does not open for write; else the first
    // failing host status.
    Drft::ErrorStatus addPersistentReactor(const DrDbObjectId& owner, DrDbObject* reactor, DrDbDatabase* database);
    // Whether the block of the name in the drawing's block table (null: the working
    // drawing's) has the id; false when the table does not open or has no such block.
    bool isBlockAndIdMatch(const char* blockName, const DrDbObjectId& id, DrDbDatabase* database);
    bool isBlockModelSpace(const DrDbObjectId& id, DrDbDatabase* database);
    bool isBlockPaperSpace(const DrDbObjectId& id, DrDbDatabase* database);
    // Whether the drawing's current space is its paper space.
    bool isPaperSpace(DrDbDatabase* database);
    // The id of the embedded image the object keeps in its extension dictionary under
    // "VEXI_EMBED_IMAGE"; false when it has none or does not open.
    bool getEmbeddedId(const DrDbObjectId& object, DrDbObjectId& out);

    // Has the definition of the image update its entities (their frames follow a changed
    // size or resolution); false when the image or its definition does not open for write.
    // The second argument is not used.
    static bool updateFrame(const DrDbObjectId& image, long unused);

    // Locks or unlocks the layer; the status of opening its record for write.
    Drft::ErrorStatus lockLayer(const DrDbObjectId& layer, bool lock);
    Drft::ErrorStatus lockLayer(const char* name, bool lock);
    // The layer's flags; true when its record does not open.
    bool isLayerLocked(const DrDbObjectId& layer);
    bool isLayerFrozen(const DrDbObjectId& layer);
    bool isLayerOff(const DrDbObjectId& layer);
    // The entity's layer (stored in layer) and its flag; the id forms open the entity,
    // erased ones too, and answer false when it does not open.
    bool isOnLockedLayer(const DrDbEntity* entity, DrDbObjectId& layer);
    bool isOnFrozenLayer(const DrDbEntity* entity, DrDbObjectId& layer);
    bool isOnOffLayer(const DrDbEntity* entity, DrDbObjectId& layer);
    bool isOnLockedLayer(const DrDbObjectId& entity, DrDbObjectId& layer);
    bool isOnFrozenLayer(const DrDbObjectId& entity, DrDbObjectId& layer);
    bool isOnOffLayer(const DrDbObjectId& entity, DrDbObjectId& layer);

    // Arcs and segments between the pixel plane (2-D) and the model (3-D) through the
    // matrix: a full circle stays a circle about the moved centre with the radius the
    // matrix stretches (0, 0, 1 its normal in 3-D); an open arc passes through its moved
    // start, middle and end points. Always 0.
    VexErrorCode convertDrGe2dToDrGe3d(const DrGeCircArc2d& arc, const DrGeMatrix3d& m, DrGeCircArc3d& out);
    VexErrorCode convertDrGe2dToDrGe3d(const DrGeLineSeg2d& segment, const DrGeMatrix3d& m, DrGeLineSeg3d& out);
    VexErrorCode convertDrGe3dToDrGe2d(const DrGeCircArc3d& arc, const DrGeMatrix3d& m, DrGeCircArc2d& out);
    VexErrorCode convertDrGe3dToDrGe2d(const DrGeLineSeg3d& segment, const DrGeMatrix3d& m, DrGeLineSeg2d& out);
    // Start point equal to end point (host default tolerance).
    bool isCircle(const DrGeCircArc3d& arc);
    bool isCircle(const DrGeCircArc2d& arc);

    // Points of the maker's surveying product, which this system does not carry: not
    // loaded, and no points.
    int cogoIsLoaded();
    CogoPointCode getCogoPoint3(int number, DrGePoint3d& out);
    CogoPointCode getCogoPoint4(int number, DrGePoint3d& out);

    static VexiUtils* mpThis;
};
