// The drawing interfaces' runtime classes and the host's own answers. The destructors
// defined here anchor every interface's vtable in this library.
#include "host/drdb/gi.h"

#include <cstring>

#include "host/drdb/entity.h"
#include "host/drdb/rx_builtin_p.h"
#include "host/drdb/symbol_tables.h"

// Gives the drawing interfaces their runtime classes and supplies default bodies for the
// operations an implementer need not override. Many defaults are fixed answers or do nothing.
// Others do work: measuring text, filling a style from a table record, copying an entity's
// properties into traits and drawing a world line. The last two go through virtual calls, so the
// result lands in whatever class implements the interface.
#define DRGI_RUNTIME_CLASS(Class, Parent) \
    Class::~Class() = default; \
    DrRxClass* Class::isA() const { return desc(); } \
    DrRxClass* Class::desc() { return drrx::builtinClass(#Class, #Parent); }

// The second name must be the class's C++ base: it reaches builtinClass only as a string, which
// the compiler cannot check.
DRGI_RUNTIME_CLASS(DrGiDrawable, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiContext, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiSubEntityTraits, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiDrawableTraits, DrGiSubEntityTraits)
DRGI_RUNTIME_CLASS(DrGiCommonDraw, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiWorldDraw, DrGiCommonDraw)
DRGI_RUNTIME_CLASS(DrGiViewportDraw, DrGiCommonDraw)
DRGI_RUNTIME_CLASS(DrGiViewport, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiGeometry, DrRxObject)
DRGI_RUNTIME_CLASS(DrGiWorldGeometry, DrGiGeometry)
DRGI_RUNTIME_CLASS(DrGiViewportGeometry, DrGiGeometry)

DrGiTextStyle::~DrGiTextStyle() = default;
// Null becomes an empty name, since a std::string cannot be assigned from a null pointer.
void DrGiTextStyle::setFileName(const char* name) { fileName_ = name ? name : ""; }
void DrGiTextStyle::setBigFontFileName(const char* name) { bigFont_ = name ? name : ""; }

// Size, width factor and tracking decide the box; slant, stacking and font files do not enter. For
// "abc" with length -1, size 2 and both factors 1, the advance is 1.2 and the upper-right corner
// (3.6, 2).
void DrGiTextStyle::extents(const char* text, int length, DrGePoint2d& lowerLeft,
                            DrGePoint2d& upperRight) const
{
    size_t count = 0;
    // A length beyond the terminator is cut back to the string's own length.
    if (text)
        count = length < 0 ? std::strlen(text) : std::strlen(text) < size_t(length) ? std::strlen(text) : size_t(length);
    const double advance = 0.6 * size_ * xScale_ * tracking_;
    lowerLeft.set(0.0, 0.0);
    upperRight.set(advance * double(count), count ? size_ : 0.0);
}

// When the open fails the style is left untouched. Tracking is not set here, so the style keeps
// the value it had.
Drft::ErrorStatus fromDrDbTextStyle(DrGiTextStyle& style, DrDbObjectId textStyleId)
{
    DrDbObject* object = nullptr;
    Drft::ErrorStatus status = drdbOpenDrDbObject(object, textStyleId,
                                                  DrDbTextStyleTableRecord::desc(), DrDb::kForRead);
    if (status != Drft::eOk)
        return status;
    // The cast relies on the class passed to the open above.
    auto* record = static_cast<DrDbTextStyleTableRecord*>(object);
    // A size of zero or less is replaced, so text measured with the style still has height.
    style.setTextSize(record->textSize() > 0 ? record->textSize() : 1.0);
    style.setXScale(record->xScale());
    style.setObliquingAngle(record->obliquingAngle());
    style.setFileName(record->fileName());
    style.setBigFontFileName(record->bigFontFileName());
    style.setVertical(record->isVertical());
    style.setBackward((record->flagBits() & DrDbTextStyleTableRecord::kBackward) != 0);
    style.setUpsideDown((record->flagBits() & DrDbTextStyleTableRecord::kUpsideDown) != 0);
    // The names may outlive the record because the style holds them in its own strings.
    record->close();
    return Drft::eOk;
}

std::uint32_t DrGiDrawable::setAttributes(DrGiDrawableTraits*) { return 0; }
// A drawable with nothing of its own to draw is finished after world drawing.
bool DrGiDrawable::worldDraw(DrGiWorldDraw*) { return true; }
void DrGiDrawable::viewportDraw(DrGiViewportDraw*) {}

void DrGiContext::disableFastMoveDrag() const {}
bool DrGiContext::isNesting() const { return false; }
std::uint16_t DrGiContext::byBlockColorIndex() const { return 7; }
DrDb::LineWeight DrGiContext::byBlockLineWeight() const { return DrDb::kLnWtByLwDefault; }
DrDbObjectId DrGiContext::byBlockLinetype() const { return DrDbObjectId::kNull; }
double DrGiContext::byBlockLinetypeScale() const { return 1.0; }
bool DrGiContext::isViewportOverride() const { return false; }
bool DrGiContext::isPlotStyleAware() const { return false; }
bool DrGiContext::isLineWeightShown() const { return false; }
bool DrGiContext::isFillShown() const { return true; }
bool DrGiContext::isQuickText() const { return false; }
bool DrGiContext::isRealTimeDisplay() const { return false; }
int DrGiContext::drawingVersion() const
{
    const DrDbDatabase* db = database();
    return db ? db->originalFileVersion() : 25;
}
int DrGiContext::displayNumber() const { return 0; }
bool DrGiContext::isTransparencyShown() const { return true; }

// These setters drop their values, so a class that keeps a plot style, material or mapper must
// override the matching getters below too.
void DrGiSubEntityTraits::setPlotStyleName(int, DrDbObjectId) {}
void DrGiSubEntityTraits::setMaterial(DrDbObjectId) {}
void DrGiSubEntityTraits::setMapper(const DrGiMapper*) {}
int DrGiSubEntityTraits::plotStyleNameType() const { return 0; }
DrDbObjectId DrGiSubEntityTraits::materialId() const { return DrDbObjectId::kNull; }
const DrGiMapper* DrGiSubEntityTraits::mapper() const { return nullptr; }

// A null entity leaves the traits as they were.
void DrGiDrawableTraits::setupForEntity(DrDbEntity* entity)
{
    if (!entity)
        return;
    setColor(entity->colorIndex());
    setLayer(entity->layerId());
    setLineType(entity->linetypeId());
    setLineTypeScale(entity->linetypeScale());
    setLineWeight(entity->lineWeight());
}
void DrGiDrawableTraits::addLight(DrDbObjectId) {}

bool DrGiViewport::layerVisible(DrDbObjectId) const { return true; }
DrGeVector3d DrGiViewport::viewDir() const { return DrGeVector3d(0, 0, 1); }

// Geometry calls take model coordinates, so the world points go through the inverse transform
// first. With a model shifted by (10, 0, 0), world point (12, 0, 0) is passed as (2, 0, 0) and
// lands back at 12.
bool DrGiGeometry::worldLine(const DrGePoint3d (&points)[2])
{
    DrGeMatrix3d toModel;
    getWorldToModelTransform(toModel);
    DrGePoint3d model[2] = {points[0], points[1]};
    model[0].transformBy(toModel);
    model[1].transformBy(toModel);
    return polyline(2, model, nullptr, -1);
}

void DrGiWorldGeometry::startAttributesSegment() {}
