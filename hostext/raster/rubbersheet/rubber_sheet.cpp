/*
 * Warps a raster image so that its source control points land on their destination points, then
 * puts the result in place of the old picture. Points arrive in model coordinates, are turned into
 * pixel positions of the image and are fitted in both directions; the fit's status is kept for
 * later calls. doEdit sizes the output, resamples it through the inverse fit, moves the entity's
 * origin, swaps the pixels in and carries georeference and clip along. The image and the model
 * must be set before the control points, because the conversion reads the image's placement and a
 * new model starts without points. One object makes one committed edit, as its session ends with
 * it.
 */
#include "hostext/raster/rubbersheet/rubber_sheet.h"

#include "host/drdb/output.h"
#include "host/drpxsobj/raster_image.h"
#include "hostext/framework/app/app_dbx.h"
#include "hostext/framework/app/module_app.h"
#include "hostext/framework/app/progress_meter.h"
#include "hostext/framework/registry/registry_info.h"
#include "hostext/framework/utils/vexi_utils.h"
#include "hostext/framework/vexi/module_messages_p.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/edit/edit_images.h"
#include "hostext/raster/edit/carried_clip_p.h"
#include "hostext/raster/edit/image_edit_service.h"
#include "hostext/raster/objects/color_utils.h"
#include "hostext/raster/objects/imp_raster_image_def.h"
#include "hostext/raster/rubbersheet/rs_per_pixel.h"
#include "hostext/raster/rubbersheet/rs_polynomial.h"
#include "hostext/raster/rubbersheet/rs_transform.h"
#include "hostext/raster/rubbersheet/rs_triangular_linear.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"

#include <cmath>

namespace {

constexpr unsigned kRubberSheetingMessage = 14101;
constexpr unsigned kTransformingMessage = 14077;
// A destination within this of its source (in pixels, x and y) has not moved.
const double kUnmoved = std::ldexp(1.0, -23);
constexpr const char* kOptions = "Options";

// Falls back to the module's name when no application object exists, so the session always gets a
// name from one of the two.
VexiRmCString optionsAppName()
{
    VexiAppDbx* app = vexiIbApp();
    return app ? app->appName() : VexiRmCString(vexiIbModuleName());
}

// Reads a yes/no setting of the user; without an application object or registry the default
// stands.
bool userOption(const char* name, bool defaultValue)
{
    VexiAppDbx* app = vexiIbApp();
    VexiRegistryInfo* settings = app ? app->userRegistryInfo() : nullptr;
    return settings ? settings->getRegistryBool(kOptions, name, defaultValue, false) : defaultValue;
}

// The caller owns the object returned. Null means that no transformation can be made for the
// model, which setModel reports as kUnknownModel. The stored polynomial setting is negated on its
// way in, so without a stored value the polynomial is constructed with true.
VexiRsTransformation* newModel(int model, VexiRsPerPixelObject* perPixel)
{
    switch (model) {
    case VexiRubberSheet::kPolynomial: return new VexiRsPolynomial(!userOption("PolynomialMethod", false));
    case VexiRubberSheet::kTriangularLinear: return new VexiRsTriangularLinear;
    // Model 2 has nothing to forward to without the caller's object.
    case VexiRubberSheet::kPerPixel: return perPixel ? new VexiRsPerPixel(perPixel) : nullptr;
    default: return nullptr;
    }
}

// Carries a pixel position, taken at z 0, into model space.
DrGePoint3d through(const DrGeMatrix3d& matrix, double x, double y)
{
    DrGePoint3d point(x, y, 0.0);
    point.transformBy(matrix);
    return point;
}

// Heights are ignored, so points at different z but the same x and y are 0 apart; (0, 0) and (3,
// 4) are 5 apart.
double planarDistance(const DrGePoint3d& a, const DrGePoint3d& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// A side of the output as a count of pixels; 0 when an int cannot hold it.
int outputSide(double low, double high)
{
    // low and high are the first and last pixel centres, so the count is their difference plus 1;
    // the further half makes the cut to int round to the nearest. From 2 to 11 this gives 10.5 and
    // so 10, and a difference of 8.9999 instead of 9 still gives 10.
    const double side = high - low + 1.5;
    // A NaN side fails both comparisons and gives 0 as well, so the conversion to int runs only on
    // values it can hold.
    return side >= 1.0 && side < 2147483648.0 ? int(side) : 0;
}

}  // namespace

VexiRubberSheet::VexiRubberSheet()
    : m_transformation(new VexiRsTriangularLinear),
      m_session(new VexiImageEditService(optionsAppName(), Vexi::kEditResample))
{
}

// Only an edit that was not committed is aborted here: doEdit drops the session after its commit.
VexiRubberSheet::~VexiRubberSheet()
{
    if (m_session)
        m_session->abortEdit();
}

// Only stores the id. Control points set earlier keep the pixel positions worked out for the
// former image until setControlPoints runs again.
VexErrorCode VexiRubberSheet::setImageId(const DrDbObjectId& id)
{
    m_imageId = id;
    return eOk;
}

// The model number is stored even when no transformation can be made for it. The former
// transformation then stays in place, and holdsModel tells that the two no longer agree.
VexErrorCode VexiRubberSheet::setModel(int model)
{
    m_model = model;
    VexiRsTransformation* made = newModel(model, m_perPixelObject);
    if (!made)
        return VexErrorCode(kUnknownModel);
    m_transformation.reset(made);
    return eOk;
}

// Tells whether the transformation is really of the chosen model. doEdit refuses to run otherwise,
// and its static_cast to the per-pixel class relies on this check.
bool VexiRubberSheet::holdsModel() const
{
    switch (m_model) {
    case kPolynomial: return dynamic_cast<VexiRsPolynomial*>(m_transformation.get()) != nullptr;
    case kTriangularLinear: return dynamic_cast<VexiRsTriangularLinear*>(m_transformation.get()) != nullptr;
    case kPerPixel: {
        auto* perPixel = dynamic_cast<VexiRsPerPixel*>(m_transformation.get());
        // The type alone is not enough: the transformation must forward to the very object held
        // now, not to one that has since been replaced or to none.
        return perPixel && perPixel->object() && perPixel->object() == m_perPixelObject;
    }
    default: return false;
    }
}

VexErrorCode VexiRubberSheet::setInterpolationMethod(int method)
{
    if (method == kBilinear || method == kBicubic)
        return VexErrorCode(1);
    m_interpolation = method;
    return eOk;
}

// Triangles have no degree, so any value is accepted and ignored for them. For the polynomial both
// the model number and the object must match before the degree is passed on.
VexErrorCode VexiRubberSheet::setDegree(int degree)
{
    if (m_model == kTriangularLinear)
        return eOk;
    auto* polynomial = m_model == kPolynomial ? dynamic_cast<VexiRsPolynomial*>(m_transformation.get()) : nullptr;
    return polynomial ? polynomial->setDegree(degree) : VexErrorCode(kUnknownModel);
}

// Answers 1 for every model without a degree, as maxDegree does.
int VexiRubberSheet::degree() const
{
    auto* polynomial = m_model == kPolynomial ? dynamic_cast<VexiRsPolynomial*>(m_transformation.get()) : nullptr;
    return polynomial ? polynomial->degree() : 1;
}

int VexiRubberSheet::maxDegree() const
{
    auto* polynomial = m_model == kPolynomial ? dynamic_cast<VexiRsPolynomial*>(m_transformation.get()) : nullptr;
    return polynomial ? polynomial->maxDegree() : 1;
}

// The entity is closed again before returning, whatever the transform's status, so callers can
// open it afresh, for write too.
VexErrorCode VexiRubberSheet::pixelToModel(DrGeMatrix3d& matrix) const
{
    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* entity = utils ? utils->openDrDbRasterImage(m_imageId, DrDb::kForRead, false) : nullptr;
    if (!entity)
        return VexErrorCode(Drft::eNullObjectPointer);
    const Drft::ErrorStatus status = entity->getPixelToModelTransform(matrix);
    entity->close();
    return VexErrorCode(status);
}

DrArray<DrGePoint2d> VexiRubberSheet::toPixels(const DrArray<DrGePoint3d>& points, const DrGeMatrix3d& modelToPixel)
{
    DrArray<DrGePoint2d> pixels(0, 8);
    // Each point is copied, so the transform leaves the caller's list as it was; z is dropped only
    // after the transform has used it.
    for (DrGePoint3d p : points) {
        p.transformBy(modelToPixel);
        pixels.append(DrGePoint2d(p.x, p.y));
    }
    return pixels;
}

// Stores the pairs, converts them to pixels and tests the fit. The outcome goes to m_status as
// well as to the caller, since isValid and doEdit consult it later.
VexErrorCode VexiRubberSheet::setControlPoints(const DrArray<DrGePoint3d>& source,
                                               const DrArray<DrGePoint3d>& destination)
{
    m_status = eOk;
    m_sourceModel = source;
    m_destinationModel = destination;
    // Pairs are matched by index: lists of different lengths have no pairing to fit.
    if (source.length() != destination.length())
        return m_status = eInvalidParameter;

    DrGeMatrix3d toModel;
    // A failure here does not return at once: the lists and the transformation are still filled,
    // and only the fits further down are skipped.
    m_status = pixelToModel(toModel);
    if (VexiUtils* utils = VexiUtils::instance()) {
        DrDbObjectId definitionId;
        if (DrDbRasterImage* entity = utils->openDrDbRasterImage(m_imageId, DrDb::kForRead, false)) {
            definitionId = entity->imageDefId();
            entity->close();
        }
        if (VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false)) {
            // The image is read just for its size. If the definition or its image cannot be had,
            // the former width and height stay.
            std::unique_ptr<Pixa::Image> copy(imp->imageCopyA(1));
            if (Pixa::ImageRep* rep = copy ? Pixa::Image::rep(*copy) : nullptr) {
                m_sourceWidth = rep->size().width;
                m_sourceHeight = rep->size().height;
            }
            imp->close();
        }
    }
    const DrGeMatrix3d toPixel = toModel.inverse();
    m_sourcePixels = toPixels(source, toPixel);
    m_destinationPixels = toPixels(destination, toPixel);

    // The per-pixel object gets its destination points in model coordinates, together with the
    // matrix that takes them to pixels, whereas the transformation gets pixel positions.
    if (m_perPixelObject) {
        m_perPixelObject->setDestinationPoints(destination);
        m_perPixelObject->setModelToPixel(toPixel);
        m_perPixelObject->prepare();
    }
    m_transformation->setImageSize(m_sourceWidth, m_sourceHeight);
    m_transformation->setControlPoints(m_sourcePixels, m_destinationPixels);
    m_transformation->setPixelToModel(toModel);
    if (m_status != eOk || source.isEmpty())
        return m_status;

    // Resampling fits the way back: both directions must hold.
    m_transformation->setControlPoints(m_destinationPixels, m_sourcePixels);
    m_status = m_transformation->fit();
    // The lists are put back in forward order even after a failed fit, so the transformation is
    // not left holding them swapped.
    m_transformation->setControlPoints(m_sourcePixels, m_destinationPixels);
    // The forward fit comes second so that the transformation ends up mapping source to
    // destination; the fold test below looks at the last fit.
    if (m_status == eOk)
        m_status = m_transformation->fit();
    // A triangle the points turn over would draw the image mirrored over itself: no
    // transformation the user meant fits such points.
    int fold[3];
    // Corners (0, 0), (10, 0), (0, 10) sent to (0, 0), (10, 0), (0, −10) go round the other way,
    // so such points are refused although both fits succeeded. Other models give a null pointer
    // here and skip the test.
    if (const auto* triangles = dynamic_cast<const VexiRsTriangularLinear*>(m_transformation.get());
        m_status == eOk && triangles && triangles->firstFold(fold))
        m_status = eInvalidTransformation;
    return m_status;
}

void VexiRubberSheet::controlPoints(DrArray<DrGePoint3d>& source, DrArray<DrGePoint3d>& destination) const
{
    source = m_sourceModel;
    destination = m_destinationModel;
}

// The counts are tested first, so lists that are too short or unequal give eInsufficientPoints
// even when m_status holds another code; doEdit prefers m_status in that case.
VexErrorCode VexiRubberSheet::isValid() const
{
    if (m_sourceModel.length() < 3 || m_destinationModel.length() < 3 ||
        m_sourceModel.length() != m_destinationModel.length())
        return eInsufficientPoints;
    return m_status;
}

// Works out the output's extents and size and fails when either side has no pixel or does not fit
// an int. resample and the new origin in doEdit use the stored values, so this must run before
// them.
bool VexiRubberSheet::isMemAvailable()
{
    m_transformation->setControlPoints(m_sourcePixels, m_destinationPixels);
    m_transformation->getTransformedPixelExtents(m_destinationExtents);
    m_outputWidth = outputSide(m_destinationExtents.minX, m_destinationExtents.maxX);
    m_outputHeight = outputSide(m_destinationExtents.minY, m_destinationExtents.maxY);
    return m_outputWidth > 0 && m_outputHeight > 0;
}

void VexiRubberSheet::outputSize(int& width, int& height) const
{
    width = m_outputWidth;
    height = m_outputHeight;
}

void VexiRubberSheet::getTransformedImageExtents(PAPERRECT& extents)
{
    m_transformation->getTransformedPixelExtents(extents);
}

void VexiRubberSheet::getTransformedImageExtents(DrDbExtents& extents)
{
    m_transformation->getTransformedExtents(extents);
}

// Screen and view size are handed over on each call, so a transformation made by a later setModel
// gets them too.
void VexiRubberSheet::getTransformedImageGeometry(DrArray<DrGePoint3d>& points)
{
    m_transformation->setScreenSize(m_screenSize);
    m_transformation->setViewSize(m_viewSize);
    m_transformation->getTransformedGeometry(points);
}

void VexiRubberSheet::getSourceGeometry(DrArray<DrGePoint3d>& points)
{
    m_transformation->getSourceGeometry(points);
}

VexErrorCode VexiRubberSheet::transformCheckPoints(const DrArray<DrGePoint3d>& source,
                                                   const DrArray<DrGePoint3d>& expected,
                                                   DrArray<DrGePoint3d>& transformed, DrArray<double>& distances)
{
    transformed.removeAll();
    DrGeMatrix3d toModel;
    const VexErrorCode opened = pixelToModel(toModel);
    if (opened != eOk)
        return opened;
    const DrGeMatrix3d toPixel = toModel.inverse();
    // Fitted afresh because prepareInverse may have left the transformation mapping the other way.
    m_transformation->fit();
    VexErrorCode result = eOk;
    // Only pairs are compared: points past the shorter list have no partner.
    const int count = std::min(source.length(), expected.length());
    for (int i = 0; i < count; ++i) {
        DrGePoint3d pixel = source[i];
        pixel.transformBy(toPixel);
        DrGePoint2d moved;
        result = m_transformation->transformPoint(DrGePoint2d(pixel.x, pixel.y), moved);
        const DrGePoint3d point = through(toModel, moved.x, moved.y);
        // Appended even when the point could not be mapped, so each result keeps the index of its
        // source point.
        transformed.append(point);
        distances.append(planarDistance(expected[i], point));
    }
    return result;
}

// Runs the list version on lists of one. When the image's transform cannot be read there is no
// result, and transformed and distance keep the values they came with.
VexErrorCode VexiRubberSheet::transformCheckPoint(const DrGePoint3d& source, const DrGePoint3d& expected,
                                                  DrGePoint3d& transformed, double& distance)
{
    DrArray<DrGePoint3d> sources, expectations, results;
    DrArray<double> distances;
    sources.append(source);
    expectations.append(expected);
    const VexErrorCode result = transformCheckPoints(sources, expectations, results, distances);
    if (!results.isEmpty()) {
        transformed = results[0];
        distance = distances[0];
    }
    return result;
}

// Gives for each control point where the fit really puts it and how far that is, in model units,
// from the wanted destination. Triangles hit their corners, so distances beyond rounding come from
// models that only approximate the points.
void VexiRubberSheet::error(DrArray<DrGePoint3d>& points, DrArray<double>& distances)
{
    points.removeAll();
    DrGeMatrix3d toModel;
    if (pixelToModel(toModel) != eOk)
        return;
    m_transformation->fit();
    const int count = std::min(m_sourcePixels.length(), m_destinationModel.length());
    for (int i = 0; i < count; ++i) {
        DrGePoint2d moved;
        m_transformation->transformPoint(m_sourcePixels[i], moved);
        const DrGePoint3d point = through(toModel, moved.x, moved.y);
        points.append(point);
        distances.append(planarDistance(m_destinationModel[i], point));
    }
}

// Builds the warped picture without changing the edited image. The caller owns result, which stays
// null on every failure. Afterwards the transformation maps output pixels back to the source, so
// it must be fitted again before it is used forward.
VexErrorCode VexiRubberSheet::resample(Pixa::Image& edited, Pixa::Image*& result)
{
    result = nullptr;
    Pixa::ImageRep* rep = Pixa::Image::rep(edited);
    if (!rep || !rep->dataModel())
        return eNoImageData;
    m_sourceWidth = rep->size().width;
    m_sourceHeight = rep->size().height;
    m_transformation->setControlPoints(m_sourcePixels, m_destinationPixels);
    // The size comes from the image about to be edited and replaces the one read when the control
    // points were set.
    m_transformation->setImageSize(m_sourceWidth, m_sourceHeight);
    // Without the inverse fit the transformation still maps forward: no rows to take.
    if (const VexErrorCode prepared = m_transformation->prepareInverse(); prepared != eOk)
        return prepared;

    std::unique_ptr<Pixa::Image> image;
    if (Pixa::catchPixa([&] {
            // Taking over the data model and clear colour gives the new image the same kind of
            // pixels as the old one.
            image = std::make_unique<Pixa::Image>(Pixa::Size(m_outputWidth, m_outputHeight), rep->dataModel(),
                                                  rep->clearColor(), Pixa::DataModelAttributes::kTileDefault);
        }))
        return eUnknownError;
    auto* rows = new RsTransform(m_outputWidth, m_outputHeight, &edited, m_transformation.get());
    // Rows that are not valid are deleted here; valid ones are handed to paste and not touched
    // afterwards.
    if (!rows->isValid()) {
        delete rows;
        return eUnknownError;
    }
    rows->setUseFastEvaluation(userOption("Optimzation", true));

    // Without a meter installed there is no progress to show and nothing to cancel.
    VexiHostApplicationProgressMeter* meter = VexiHostApplicationProgressMeter::service();
    if (meter)
        meter->start(VexiHostApplicationProgressMeter::MeterType(1), hostext::moduleText(kTransformingMessage), 1);
    // The exception is only noted, so that the meter is ended before any return.
    const bool failed = Pixa::catchPixa([&] { image->paste(rows, Pixa::Offset(), false); }) != nullptr;
    // Cancelling is tested before failure, so a cancelled run reports eUserCanceled even if paste
    // threw as well. Either way the unfinished image is freed on return.
    if (meter && meter->end())
        return eUserCanceled;
    if (failed)
        return eUnknownError;
    result = image.release();
    return eOk;
}

// Gives the affine map from output pixels to source pixels, if there is one. It probes the
// transformation as it stands, so it must be called between prepareInverse and the next forward
// fit.
bool VexiRubberSheet::affineSampling(DrGeMatrix2d& map) const
{
    // Triangles map each of them by a map of its own, higher degrees and the term in xy
    // bend: no affine map tells where their pixels came from.
    auto* polynomial = dynamic_cast<VexiRsPolynomial*>(m_transformation.get());
    if (!polynomial || polynomial->degree() != 1 || !polynomial->totalDegreeTerms())
        return false;
    DrGePoint2d origin, x, y;
    if (polynomial->transformPixel(0, 0, origin) != eOk || polynomial->transformPixel(1, 0, x) != eOk ||
        polynomial->transformPixel(0, 1, y) != eOk)
        return false;
    // Three probes fix an affine map: the image of (0, 0) is its shift, and the differences to the
    // other two are its axes. Results (5, 7), (6, 7) and (5, 8) give the shift (5, 7) with axes
    // (1, 0) and (0, 1).
    map.setCoordSystem(origin, x - origin, y - origin);
    return true;
}

// Everything that can be refused is checked before the session is touched. From prepareForEdit on,
// each failure aborts the session, and one after the entity was moved also puts its orientation
// back.
VexErrorCode VexiRubberSheet::doEdit()
{
    // The session went with the edit this object already made.
    if (!m_session)
        return eUnknownError;
    // The stored status says why the points failed, so it goes ahead of the general answer about
    // their number.
    if (const VexErrorCode valid = isValid(); valid != eOk)
        return m_status != eOk ? m_status : valid;
    if (!holdsModel())
        return VexErrorCode(kUnknownModel);

    bool moved = false;
    // One coordinate of one pair beyond the tolerance is enough. If nothing moved the call
    // succeeds without an edit, and the session stays usable.
    for (int i = 0; i < m_sourcePixels.length() && !moved; ++i)
        moved = std::fabs(m_destinationPixels[i].x - m_sourcePixels[i].x) > kUnmoved ||
                std::fabs(m_destinationPixels[i].y - m_sourcePixels[i].y) > kUnmoved;
    if (!moved)
        return eOk;
    if (!isMemAvailable())
        return eInvalidTransformation;

    VexiUtils* utils = VexiUtils::instance();
    DrDbRasterImage* entity = utils ? utils->openDrDbRasterImage(m_imageId, DrDb::kForRead, false) : nullptr;
    if (!entity)
        return VexErrorCode(Drft::eNullObjectPointer);
    DrGeMatrix3d toModel;
    // Read before the entity is moved: the new origin and the restored clip are both worked out
    // from the old placement.
    const Drft::ErrorStatus placed = entity->getPixelToModelTransform(toModel);
    const DrDbObjectId definitionId = entity->imageDefId();
    entity->close();
    if (placed != Drft::eOk)
        return VexErrorCode(placed);

    Pixa::ImagePixel fill;
    if (VexiImpRasterImageDef* imp = utils->openVexiImpRasterImageDef(definitionId, DrDb::kForRead, false)) {
        fill = imp->editColor();
        imp->close();
    }
    VexiColorUtils().applyEditColor(m_imageId, fill);
    hostext::printModuleText(kRubberSheetingMessage);
    // Made before the edit, while the entity still has its old origin and pixels, and restored at
    // the end.
    const VexiCarriedClip clip(m_imageId);

    m_session->setImageId(m_imageId);
    Pixa::Image* edited = nullptr;
    if (const VexErrorCode prepared = m_session->prepareForEdit(edited); prepared != eOk)
        return prepared;
    Pixa::Image* result = nullptr;
    if (const VexErrorCode resampled = resample(*edited, result); resampled != eOk) {
        m_session->abortEdit();
        return resampled;
    }
    // From here the resampled image is freed on every way out; the session's own image is not
    // owned here.
    std::unique_ptr<Pixa::Image> owned(result);

    entity = utils->openDrDbRasterImage(m_imageId, DrDb::kForWrite, false);
    if (!entity) {
        m_session->abortEdit();
        return VexErrorCode(Drft::eNullObjectPointer);
    }
    DrGePoint3d before, origin;
    DrGeVector3d u, v;
    // The old orientation is kept in before, u and v so that it can be put back if the pixels
    // cannot be replaced.
    entity->getOrientation(before, u, v);
    origin = before;
    if (m_model == kPerPixel) {
        // The per-pixel object may change the origin, which starts from the present one.
        // holdsModel has already proved the cast.
        static_cast<VexiRsPerPixel*>(m_transformation.get())->newImageOrigin(origin);
    } else {
        // The lower-left corner of the output's pixels, whose centres stand at the
        // destination positions they were sampled for, so the result's pixel size is the
        // source's and each destination point lands where it was given.
        origin = through(toModel, m_destinationExtents.minX - 0.5, m_destinationExtents.minY + m_outputHeight - 0.5);
    }
    // Orientation vectors span the image: the edited image still has the old size, so
    // the pixel's own vectors are kept.
    entity->setOrientation(origin, u, v);
    entity->close();

    // The pixels go into the session's image by assignment, so that the session commits them. If
    // this throws, the entity already has its new origin and must be moved back before the abort.
    if (Pixa::catchPixa([&] { *edited = *owned; })) {
        if ((entity = utils->openDrDbRasterImage(m_imageId, DrDb::kForWrite, false))) {
            entity->setOrientation(before, u, v);
            entity->close();
        }
        m_session->abortEdit();
        return eUnknownError;
    }
    owned.reset();
    m_session->commitEdit();
    // Dropping the session keeps the destructor from aborting a committed edit and makes a second
    // doEdit fail at its first test.
    m_session.reset();
    DrGeMatrix2d sampled;
    // Must come before the forward fit below, as affineSampling needs the inverse one; null is
    // passed when no single affine map describes the warp.
    VexiEditImages::moveGeoreference(m_imageId, affineSampling(sampled) ? &sampled : nullptr);
    // The clip goes where the warp puts the picture: the forward map, which the inverse
    // fit for the rows replaced. A polynomial of order 1 keeps straight lines straight.
    m_transformation->fit();
    clip.restore(
        [&](const DrGePoint2d& p, DrGePoint3d& q) {
            DrGePoint2d moved;
            // A point the map cannot place, such as one outside every triangle, is reported as
            // false rather than passed on with its stand-by position.
            if (m_transformation->transformPoint(p, moved) != eOk || !std::isfinite(moved.x) ||
                !std::isfinite(moved.y))
                return false;
            q = through(toModel, moved.x, moved.y);
            return true;
        },
        !(m_model == kPolynomial && degree() == 1));
    return eOk;
}
