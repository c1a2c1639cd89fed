// The drawing interfaces: their slots, the host's own answers and the recording draw.
#include <gtest/gtest.h>

#include "host/drdb/entity.h"
#include "host/drdb/gi.h"
#include "host/drdb/symbol_tables.h"
#include "host/testkit/recording_draw.h"
#include "tests/drdb/db_fixture.h"
#include "tests/drdb/vtable_slot.h"

namespace {

using slots::itaniumIndex;

// Host slot n is Itanium index n + 1: the destructor takes two entries.
void expectSlots(const std::vector<long>& indexes, long first, const char* what)
{
    // With first at 6, a list of three is expected at Itanium indexes 7, 8 and 9. The message
    // gives the host slot, so a failure can be looked up in the host's order without converting
    // it.
    for (size_t i = 0; i < indexes.size(); ++i)
        EXPECT_EQ(indexes[i], first + long(i) + 1) << what << " slot " << first + long(i);
}

// Callers reach a virtual by its position in the table, so declaration order is part of the
// interface. A virtual inserted, removed or moved ahead of a listed one shifts its index and fails
// here, even though the code would still compile.
TEST(DrGiSlots, EveryInterfaceKeepsTheHostSlotOrder)
{
    using D = DrGiDrawable;
    // The lists that start at 6 leave slots 0 to 5 to the entries ahead of the interface's own
    // methods.
    expectSlots({itaniumIndex(&D::setAttributes), itaniumIndex(&D::worldDraw), itaniumIndex(&D::viewportDraw)},
                6, "drawable");

    using C = DrGiContext;
    expectSlots({itaniumIndex(&C::isPsOut), itaniumIndex(&C::isPlotGeneration), itaniumIndex(&C::database),
                 itaniumIndex(&C::isBoundaryClipping), itaniumIndex(&C::disableFastMoveDrag),
                 itaniumIndex(&C::isNesting), itaniumIndex(&C::byBlockColorIndex),
                 itaniumIndex(&C::byBlockLineWeight), itaniumIndex(&C::byBlockLinetype),
                 itaniumIndex(&C::byBlockLinetypeScale), itaniumIndex(&C::isViewportOverride),
                 itaniumIndex(&C::isPlotStyleAware), itaniumIndex(&C::isLineWeightShown),
                 itaniumIndex(&C::isFillShown), itaniumIndex(&C::isQuickText),
                 itaniumIndex(&C::isRealTimeDisplay), itaniumIndex(&C::drawingVersion),
                 itaniumIndex(&C::displayNumber), itaniumIndex(&C::isTransparencyShown)},
                6, "context");

    using T = DrGiDrawableTraits;
    // The twelve setters fill slots 6 to 17 and the eleven getters 18 to 28, with setupForEntity
    // at 29 and addLight at 30. Keeping a setter beside its getter in the header would break this
    // order.
    expectSlots({itaniumIndex(&T::setColor), itaniumIndex(&T::setTrueColor), itaniumIndex(&T::setLayer),
                 itaniumIndex(&T::setLineType), itaniumIndex(&T::setSelectionMarker),
                 itaniumIndex(&T::setFillType), itaniumIndex(&T::setLineWeight),
                 itaniumIndex(&T::setLineTypeScale), itaniumIndex(&T::setThickness),
                 itaniumIndex(&T::setPlotStyleName), itaniumIndex(&T::setMaterial), itaniumIndex(&T::setMapper),
                 itaniumIndex(&T::color), itaniumIndex(&T::trueColor), itaniumIndex(&T::layerId),
                 itaniumIndex(&T::lineTypeId), itaniumIndex(&T::fillType), itaniumIndex(&T::lineWeight),
                 itaniumIndex(&T::lineTypeScale), itaniumIndex(&T::thickness),
                 itaniumIndex(&T::plotStyleNameType), itaniumIndex(&T::materialId), itaniumIndex(&T::mapper),
                 itaniumIndex(&T::setupForEntity), itaniumIndex(&T::addLight)},
                6, "traits");

    using W = DrGiWorldDraw;
    using V = DrGiViewportDraw;
    expectSlots({itaniumIndex(&W::regenType), itaniumIndex(&W::regenAbort), itaniumIndex(&W::subEntityTraits),
                 itaniumIndex(&W::rawGeometry), itaniumIndex(&W::isDragging), itaniumIndex(&W::deviation),
                 itaniumIndex(&W::numberOfIsolines), itaniumIndex(&W::context), itaniumIndex(&W::geometry)},
                6, "world draw");
    // The first eight entries match those of the world draw, slots 6 to 13. Then viewport takes
    // slot 14 and pushes geometry to 15, while the world draw has geometry at 14, so the two are
    // not interchangeable by slot.
    expectSlots({itaniumIndex(&V::regenType), itaniumIndex(&V::regenAbort), itaniumIndex(&V::subEntityTraits),
                 itaniumIndex(&V::rawGeometry), itaniumIndex(&V::isDragging), itaniumIndex(&V::deviation),
                 itaniumIndex(&V::numberOfIsolines), itaniumIndex(&V::context), itaniumIndex(&V::viewport),
                 itaniumIndex(&V::geometry), itaniumIndex(&V::sequenceNumber), itaniumIndex(&V::isValidId),
                 itaniumIndex(&V::viewportObjectId)},
                6, "viewport draw");

    using P = DrGiViewport;
    expectSlots({itaniumIndex(&P::getModelToEyeTransform), itaniumIndex(&P::getEyeToModelTransform),
                 itaniumIndex(&P::getWorldToEyeTransform), itaniumIndex(&P::getEyeToWorldTransform),
                 itaniumIndex(&P::isPerspective), itaniumIndex(&P::doPerspective),
                 itaniumIndex(&P::doInversePerspective), itaniumIndex(&P::getNumPixelsInUnitSquare),
                 itaniumIndex(&P::getCameraLocation), itaniumIndex(&P::getCameraTarget),
                 itaniumIndex(&P::getCameraUpVector), itaniumIndex(&P::viewportId),
                 itaniumIndex(&P::drftWindowId), itaniumIndex(&P::getViewportDcCorners),
                 itaniumIndex(&P::getFrontAndBackClipValues), itaniumIndex(&P::linetypeScaleMultiplier),
                 itaniumIndex(&P::linetypeGenerationCriteria), itaniumIndex(&P::layerVisible),
                 itaniumIndex(&P::viewDir)},
                6, "viewport");

    using G = DrGiGeometry;
    // Overloaded names need the casts, since the address of circle or text alone does not say
    // which function is meant. Their order matters too: the matrix form of pushModelTransform
    // comes before the vector form.
    const std::vector<long> common = {
        itaniumIndex(&G::getModelToWorldTransform), itaniumIndex(&G::getWorldToModelTransform),
        itaniumIndex(static_cast<bool (G::*)(const DrGeMatrix3d&)>(&G::pushModelTransform)),
        itaniumIndex(static_cast<bool (G::*)(const DrGeVector3d&)>(&G::pushModelTransform)),
        itaniumIndex(&G::popModelTransform),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, const DrGePoint3d&, const DrGePoint3d&) const>(
            &G::circle)),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, double, const DrGeVector3d&) const>(&G::circle)),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, const DrGePoint3d&, const DrGePoint3d&,
                                             DrGiArcType) const>(&G::circularArc)),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, double, const DrGeVector3d&,
                                             const DrGeVector3d&, double, DrGiArcType) const>(&G::circularArc)),
        itaniumIndex(&G::polyline), itaniumIndex(&G::polygon), itaniumIndex(&G::mesh), itaniumIndex(&G::shell),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&,
                                             const char*, std::int32_t, bool, const DrGiTextStyle&) const>(
            &G::text)),
        itaniumIndex(static_cast<bool (G::*)(const DrGePoint3d&, const DrGeVector3d&, const DrGeVector3d&,
                                             double, double, double, const char*) const>(&G::text)),
        itaniumIndex(&G::xline), itaniumIndex(&G::ray), itaniumIndex(&G::pline), itaniumIndex(&G::draw),
        itaniumIndex(&G::pushClipBoundary), itaniumIndex(&G::popClipBoundary), itaniumIndex(&G::worldLine)};
    expectSlots(common, 6, "geometry");
    using WG = DrGiWorldGeometry;
    // The 22 common entries take slots 6 to 27, so what the derived geometries add starts at 28. A
    // virtual added to the base geometry would move both derived lists.
    expectSlots({itaniumIndex(&WG::setExtents), itaniumIndex(&WG::startAttributesSegment),
                 itaniumIndex(&WG::setModelToWorldTransform)},
                28, "world geometry");
    using VG = DrGiViewportGeometry;
    // Both derived geometries have setModelToWorldTransform, but at different slots: 30 for the
    // world and 34 here, after the six eye, device and image calls. It therefore cannot be moved
    // up into the shared base without changing the layout.
    expectSlots({itaniumIndex(&VG::polylineEye), itaniumIndex(&VG::polygonEye), itaniumIndex(&VG::polylineDc),
                 itaniumIndex(&VG::polygonDc), itaniumIndex(&VG::rasterImageDc), itaniumIndex(&VG::ownerDrawDc),
                 itaniumIndex(&VG::setModelToWorldTransform)},
                28, "viewport geometry");
}

TEST(DrGiClasses, InterfacesAreRuntimeClassesUnderTheirParents)
{
    // These checks ask the runtime class descriptors, not the C++ types, so they catch a class
    // registered under the wrong parent.
    EXPECT_TRUE(DrGiDrawableTraits::desc()->isDerivedFrom(DrGiSubEntityTraits::desc()));
    EXPECT_TRUE(DrGiWorldDraw::desc()->isDerivedFrom(DrGiCommonDraw::desc()));
    EXPECT_TRUE(DrGiViewportGeometry::desc()->isDerivedFrom(DrGiGeometry::desc()));
    DrDbObject::desc();  // the host's classes are registered as they are first used
    EXPECT_TRUE(DrDbEntity::desc()->isDerivedFrom(DrGiDrawable::desc()));
    // A negative case, so that an isDerivedFrom() that always agreed would not pass.
    EXPECT_FALSE(DrGiContext::desc()->isDerivedFrom(DrGiDrawable::desc()));
}

class GiDraw : public dbtest::DbTest {};

// Draws a line in colour 5 and then a circle in colour 1, in the entity's own way.
class TwoPieces : public DrDbEntity {
public:
    bool worldDraw(DrGiWorldDraw* draw) override
    {
        const DrGePoint3d line[2] = {{0, 0, 0}, {10, 0, 0}};
        // Traits apply to the geometry drawn after them, so the colour and marker must be set
        // before the polyline call.
        draw->subEntityTraits().setColor(5);
        draw->subEntityTraits().setSelectionMarker(1);
        draw->geometry().polyline(2, line);
        draw->subEntityTraits().setColor(1);
        draw->geometry().circle({0, 0, 0}, 2.0, {0, 0, 1});
        // False asks for viewportDraw() to be called as well; true would mean that the world
        // drawing was enough.
        return false;
    }
    void viewportDraw(DrGiViewportDraw* draw) override
    {
        // polylineEye takes eye coordinates, so the corner is transformed by hand first. With the
        // test's translation of (5, 0, 0), the model point (1, 1, 0) becomes (6, 1, 0).
        DrGeMatrix3d toEye;
        draw->viewport().getModelToEyeTransform(toEye);
        DrGePoint3d corner(1, 1, 0);
        corner.transformBy(toEye);
        draw->geometry().polylineEye(1, &corner);
    }
};

TEST_F(GiDraw, TheRecordingDrawLogsEachCallWithTheTraitsSetBeforeIt)
{
    hosttest::RecordingDraw recording(db.get());
    // Must be set before draw(), because the entity reads this matrix while it is being drawn.
    recording.setModelToEye(DrGeMatrix3d::translation({5, 0, 0}));
    TwoPieces entity;
    recording.draw(&entity);
    const auto& calls = recording.calls();
    // Two calls come from worldDraw() and one from viewportDraw(), in that order. Setting a trait
    // is not logged as a call; its value shows up in the traits stored with the next geometry
    // call.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].call, "polyline");
    EXPECT_EQ(calls[0].traits.color, 5);
    EXPECT_EQ(calls[0].traits.selectionMarker, 1);
    EXPECT_EQ(calls[0].points[1], DrGePoint3d(10, 0, 0));
    EXPECT_EQ(calls[1].call, "circle");
    EXPECT_EQ(calls[1].traits.color, 1);
    // The circle's radius is the first of the call's plain numbers.
    EXPECT_EQ(calls[1].values[0], 2.0);
    EXPECT_EQ(calls[2].call, "polylineEye");
    EXPECT_EQ(calls[2].points[0], DrGePoint3d(6, 1, 0));
    EXPECT_EQ(recording.worldDraw()->context()->database(), db.get());
}

TEST_F(GiDraw, HostDefaultsAnswerAsTheHostDoes)
{
    hosttest::RecordingDraw recording(db.get());
    DrGiViewportDraw* vpd = recording.viewportDraw();
    // A null layer id counts as visible.
    EXPECT_TRUE(vpd->viewport().layerVisible(DrDbObjectId()));
    EXPECT_EQ(vpd->viewport().viewDir(), DrGeVector3d(0, 0, 1));
    EXPECT_EQ(vpd->context()->byBlockColorIndex(), 7);
    EXPECT_EQ(vpd->context()->drawingVersion(), db->originalFileVersion());
    EXPECT_EQ(vpd->subEntityTraits().plotStyleNameType(), 0);
    EXPECT_TRUE(vpd->subEntityTraits().materialId().isNull());

    // A world line is mapped into the model and drawn as a two-point polyline, marker -1.
    ASSERT_TRUE(vpd->geometry().pushModelTransform(DrGeMatrix3d::translation({2, 3, 0})));
    // With (2, 3, 0) pushed as the model's place in the world, mapping into the model subtracts
    // it: (2, 3, 0) becomes (0, 0, 0) and (4, 3, 0) becomes (2, 0, 0). The log holds model
    // coordinates, so a line passed on unmapped would show the world values.
    const DrGePoint3d world[2] = {{2, 3, 0}, {4, 3, 0}};
    vpd->geometry().worldLine(world);
    // Balances the push above, so the drawing is left with the transform it started with.
    vpd->geometry().popModelTransform();
    auto lines = recording.callsNamed("polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points[0], DrGePoint3d(0, 0, 0));
    EXPECT_EQ(lines[0].points[1], DrGePoint3d(2, 0, 0));
    EXPECT_EQ(lines[0].values[0], -1.0);

    // A plain drawable is finished after world drawing.
    DrGiDrawable plain;
    // True is the opposite of what TwoPieces returns: no viewport drawing is needed.
    EXPECT_TRUE(plain.worldDraw(recording.worldDraw()));
    // The base method accepts a null traits pointer and answers with no flags set.
    EXPECT_EQ(plain.setAttributes(nullptr), 0u);
}

TEST_F(GiDraw, SetupForEntityTakesTheEntitysProperties)
{
    hosttest::RecordingDraw recording(db.get());
    DrDbEntity entity;
    // Comes before the colour and scale, so that the defaults cannot overwrite them. It also
    // supplies the layer checked at the end, although the entity is never added to the database.
    entity.setDatabaseDefaults(db.get());
    ASSERT_EQ(entity.setColorIndex(3), Drft::eOk);
    ASSERT_EQ(entity.setLinetypeScale(2.5), Drft::eOk);
    // subEntityTraits() returns the base interface, while setupForEntity() and the getters are
    // reached through the derived one. The static_cast is unchecked, so it relies on the recording
    // draw's traits really being of the derived type.
    auto& traits = static_cast<DrGiDrawableTraits&>(recording.worldDraw()->subEntityTraits());
    traits.setupForEntity(&entity);
    EXPECT_EQ(traits.color(), 3);
    EXPECT_EQ(traits.layerId(), db->layerZero());
    EXPECT_EQ(traits.lineTypeScale(), 2.5);
}

TEST(DrGiTextStyles, TextIsMeasuredAtItsSizeWidthAndTracking)
{
    // Each character is 0.6 of the text size wide, scaled by the tracking, which is given as a
    // factor and not out of a hundred. Five characters at size 2 and tracking 0.8 measure 5 * 0.6
    // * 2 * 0.8 = 4.8, and the height is the size itself.
    DrGiTextStyle style;
    style.setTextSize(2.0);
    style.setTrackingPercent(0.8);
    DrGePoint2d lowerLeft, upperRight;
    // A length of -1 measures the whole string.
    style.extents("abcde", -1, lowerLeft, upperRight);
    EXPECT_DOUBLE_EQ(upperRight.x, 5 * 0.6 * 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(upperRight.y, 2.0);
    // An explicit length counts only that many characters: two of the five give 1.92.
    style.extents("abcde", 2, lowerLeft, upperRight);
    EXPECT_DOUBLE_EQ(upperRight.x, 2 * 0.6 * 2.0 * 0.8);
}

}  // namespace
