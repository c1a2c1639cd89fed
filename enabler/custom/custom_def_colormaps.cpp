// The colour-map records of a custom definition, the implementations made from them on
// demand, and the reactor that shows a changed colour map at once.
#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "enabler/custom/colormap.h"
#include "enabler/custom/custom_def_imp.h"
#include "enabler/custom/raster_image_def.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/module/colormap_callback.h"
#include "enabler/override/override_p.h"
#include "enabler/override/thumbnails.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"
#include "imaging/core/image/image.h"
#include "imaging/core/values/exceptions.h"
#include "imaging/filters/internal/tonal_adjust.h"
#include "imaging/filters/library/color_adjust.h"
#include "imaging/filters/library/display_filters.h"

namespace {

// Case does not matter here. If there is no standard map, no name counts as standard.
bool isStandardName(const char* name)
{
    VexiDbColormap* standard = VexiDbColormap::standardColormap();
    return standard && strcasecmp(standard->name(), name) == 0;
}

// The colour map of the id opened for write, erased ones too; null when it does not open.
VexiDbColormap* openForWatch(DrDbObjectId id)
{
    return id.isNull() ? nullptr : VexiDbColormap::openVexiDbColormap(id, DrDb::kForWrite, true);
}

}  // namespace

int VexiCustomRasterImageDefImp::numColorMaps() const { return colorMaps_.length(); }

// An id that is not found falls back to the first record, so callers get a default record only
// when there are none at all.
VexiDbRasterImageDefImp::COLORMAPRECORD VexiCustomRasterImageDefImp::colorMap(int id) const
{
    for (const COLORMAPRECORD& record : colorMaps_)
        if (record.id == id)
            return record;
    return colorMaps_.isEmpty() ? COLORMAPRECORD() : colorMaps_[0];
}

VexiDbRasterImageDefImp::COLORMAPRECORD VexiCustomRasterImageDefImp::getColorMapAt(int index) const
{
    if (colorMaps_.isEmpty())
        return COLORMAPRECORD();
    return index >= 0 && index < colorMaps_.length() ? colorMaps_[index] : colorMaps_[0];
}

// An id of -1 adds a record and writes the new id back into the caller's copy; a known id replaces
// that record; an unknown one changes nothing and is returned as it came.
int VexiCustomRasterImageDefImp::setColorMap(COLORMAPRECORD& record)
{
    // The name is taken as text whatever the caller left after it.
    record.name[sizeof record.name - 1] = '\0';
    if (record.id == -1) {
        // New ids follow the last record: after 1, 2 and 5 comes 6. If the last record is removed
        // its id is given out again, which works because removeColorMap also drops the
        // implementation cached under it.
        record.id = colorMaps_.isEmpty() ? 1 : colorMaps_.last().id + 1;
        colorMaps_.append(record);
        // For the standard map or a name not in the dictionary findCMap returns a null id, and
        // attachTo then does nothing.
        if (record.type == ColorMapImp::kPalette)
            colorMapReactor_->attachTo(findCMap(record.name));
        return record.id;
    }
    int at = -1;
    for (int i = 0; i < colorMaps_.length() && at < 0; ++i)
        if (colorMaps_[i].id == record.id)
            at = i;
    if (at < 0)
        return record.id;
    // The reactor watches the map of every record that shows one, also of a record that
    // did not before, and lets go of the map of a record that no longer does.
    if (colorMaps_[at].type == ColorMapImp::kPalette)
        colorMapReactor_->detachFrom(findCMap(colorMaps_[at].name));
    // The old record supplies the name of the map to let go, so it may be overwritten only after
    // the detach above.
    colorMaps_[at] = record;
    if (record.type == ColorMapImp::kPalette)
        colorMapReactor_->attachTo(findCMap(record.name));
    // The update passes the new bands, channel flags or colour map to an implementation that
    // already exists, and invalidate makes it drop what it had worked out.
    if (ColorMapImp* imp = getColormapImp(record, true))
        imp->invalidate();
    return record.id;
}

void VexiCustomRasterImageDefImp::removeColorMap(int id)
{
    for (int i = 0; i < colorMaps_.length(); ++i)
        if (colorMaps_[i].id == id) {
            // The record is passed by reference into the array, so its implementation has to go
            // before the record itself is removed.
            removeColormapImp(colorMaps_[i]);
            colorMaps_.removeAt(i);
            return;
        }
}

void VexiCustomRasterImageDefImp::removeColormapImp(const COLORMAPRECORD& record)
{
    // Going backwards keeps removeAt from shifting entries that have not been looked at yet.
    for (int i = colorMapImps_.length() - 1; i >= 0; --i)
        if (colorMapImps_[i].id == record.id) {
            releaseColormapImp(colorMapImps_[i]);
            colorMapImps_.removeAt(i);
        }
}

// Several bands are assigned to channels, and a single band of sample format 1 is shown through a
// palette. Anything else is displayable, a definition without bands included.
std::int32_t VexiCustomRasterImageDefImp::defaultColorMapType() const
{
    if (bands_->count() > 1)
        return ColorMapImp::kBandAssignment;
    if (bands_->count() == 1 && bands_->component(0)->dataAttributes().sampleFormat() == 1)
        return ColorMapImp::kPalette;
    return ColorMapImp::kDisplayable;
}

// Returns the default that held before the call, also when it is kept because no implementation
// could be had for the id. The test makes that implementation if it does not exist yet.
int VexiCustomRasterImageDefImp::setColorMapDefault(int id)
{
    const int previous = defaultColorMap_;
    if (colorMapImp(id))
        defaultColorMap_ = id;
    return previous;
}

ColorMapImp* VexiCustomRasterImageDefImp::colorMapImp(int id)
{
    // The check for an empty list is needed because colorMap would otherwise hand back a default
    // record, and an implementation would be made from it.
    return colorMaps_.isEmpty() ? nullptr : getColormapImp(colorMap(id), false);
}

void VexiCustomRasterImageDefImp::releaseColormapImp(CachedColorMapImp& cached)
{
    delete cached.imp;
    cached.imp = nullptr;
}

// An image that throws while it is made is treated like a missing one, so colorMapImage falls back
// to imageA in both cases.
Pixa::Image* VexiCustomRasterImageDefImp::shownImage(ColorMapImp* imp)
{
    Pixa::Image* image = nullptr;
    if (imp)
        Pixa::catchPixa([&] { image = imp->image(); });
    return image;
}

Pixa::Image* VexiCustomRasterImageDefImp::colorMapImage(int id)
{
    Pixa::Image* image = shownImage(colorMapImp(id));
    return image ? image : imageA();
}

void VexiCustomRasterImageDefImp::setColormapCallBack(VexiColormapCallBack* callback)
{
    colorMapReactor_->setColormapCallBack(callback);
}

// Without bands or records the size is 0 by 0. If the implementation cannot be made, the size of
// the first band stands in for it.
Pixa::Size VexiCustomRasterImageDefImp::colorMapSize(int id)
{
    if (bands_->count() == 0 || colorMaps_.isEmpty())
        return Pixa::Size(0, 0);
    if (ColorMapImp* imp = colorMapImp(id))
        return imp->size();
    return bands_->component(0)->size();
}

// A definition that is not in a database yet looks for its colour maps in the working one. The
// result is null when there are no host services either.
DrDbDatabase* VexiCustomRasterImageDefImp::colormapsDatabase() const
{
    if (DrDbDatabase* own = self()->database())
        return own;
    return s_pServices ? s_pServices->workingDatabase() : nullptr;
}

// Only looks up: unlike bindColormap it does not create a missing dictionary. An empty name, the
// standard map, a missing dictionary and an unknown name all give a null id.
DrDbObjectId VexiCustomRasterImageDefImp::findCMap(const char* name) const
{
    if (!name || !*name || isStandardName(name))
        return DrDbObjectId();
    const DrDbObjectId dictionaryId = VexiDbColormap::colormapDictionary(colormapsDatabase());
    DrDbObject* object = nullptr;
    if (dictionaryId.isNull() || drdbOpenDrDbObject(object, dictionaryId, DrDb::kForRead) != Drft::eOk)
        return DrDbObjectId();
    DrDbObjectId id;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object))
        if (dictionary->getAt(name, id) != Drft::eOk)
            id = DrDbObjectId();
    // The dictionary was opened above whatever its class turned out to be, so it is closed on both
    // outcomes of the cast.
    object->close();
    return id;
}

// The result tells whether the implementation may be kept, not whether it got a map. It is false
// only if the dictionary cannot be made or opened, and getColormapImp then discards a palette it
// has just created.
bool VexiCustomRasterImageDefImp::bindColormap(ColorMapImp* imp, const COLORMAPRECORD& record) const
{
    auto* palette = dynamic_cast<PaletteColorMapImp*>(imp);
    if (!palette)
        return true;
    if (isStandardName(record.name)) {
        palette->setColormap(VexiDbColormap::standardColormap());
        return true;
    }
    DrDbDatabase* maps = colormapsDatabase();
    DrDbObjectId dictionaryId = VexiDbColormap::colormapDictionary(maps);
    if (dictionaryId.isNull() && VexiDbColormap::createColormapDictionary(maps, dictionaryId) != Drft::eOk)
        return false;
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, dictionaryId, DrDb::kForRead) != Drft::eOk)
        return false;
    DrDbObjectId id;
    if (auto* dictionary = dynamic_cast<DrDbDictionary*>(object); !dictionary || dictionary->getAt(record.name, id) != Drft::eOk)
        id = DrDbObjectId();
    object->close();
    // A map that is missing or does not open leaves the implementation without one.
    if (VexiDbColormap* colormap = id.isNull() ? nullptr : VexiDbColormap::openVexiDbColormap(id, DrDb::kForRead)) {
        palette->setColormap(colormap);
        colormap->close();
    }
    return true;
}

// Returns the implementation cached under the record's id, or makes one from the record's type and
// caches it. With update false a cached one is returned untouched, even if the record now differs,
// so whoever changes a record has to pass true.
ColorMapImp* VexiCustomRasterImageDefImp::getColormapImp(const COLORMAPRECORD& record, bool update)
{
    auto assignChannels = [&](BandAssignmentColorMapImp* assignment) {
        for (int channel = 0; channel < 3; ++channel) {
            assignment->setBand(channel, record.bandIndex[channel]);
            assignment->setChannelFlag(channel, record.channelFlags[channel] != 0);
        }
    };
    for (CachedColorMapImp& cached : colorMapImps_) {
        if (cached.id != record.id)
            continue;
        if (update) {
            if (record.type == ColorMapImp::kPalette)
                bindColormap(cached.imp, record);
            else if (auto* assignment = dynamic_cast<BandAssignmentColorMapImp*>(cached.imp);
                     assignment && record.type == ColorMapImp::kBandAssignment)
                assignChannels(assignment);
        }
        return cached.imp;
    }
    ColorMapImp* imp = nullptr;
    switch (record.type) {
    case ColorMapImp::kDisplayable: imp = new (std::nothrow) DisplayableColorMapImp(bands_.get(), record.bandIndex[0]); break;
    case ColorMapImp::kPalette:
        imp = new (std::nothrow) PaletteColorMapImp(bands_.get(), record.bandIndex[0]);
        if (imp && !bindColormap(imp, record)) {
            delete imp;
            return nullptr;
        }
        break;
    case ColorMapImp::kBandAssignment: {
        auto* assignment = new (std::nothrow) BandAssignmentColorMapImp(bands_.get());
        if (assignment)
            assignChannels(assignment);
        imp = assignment;
        break;
    }
    default: return nullptr;
    }
    // Failures are not cached, so the next request tries again.
    if (imp)
        colorMapImps_.append(CachedColorMapImp{imp, record.id});
    return imp;
}

// Each step wraps the rows so far in another filter, in the order brightness, contrast, fade. With
// brightness and contrast at 50 and no fade, the caller's own rows come back.
Pixa::RowProviderInterface* VexiCustomRasterImageDefImp::adjustColor(Pixa::RowProviderInterface* rows,
                                                                      double brightness, double contrast, double fade,
                                                                      const Pixa::RgbColor& colour)
{
    // 5.1 has no exact binary form: 50 * 5.1 is just below 255, and the full scale would
    // stop one short. Tenths of 51 are exact for whole brightness values.
    const int offset = int((brightness - 50.0) * 51.0 / 10.0);
    // Brightness 100 gives 50 * 51 / 10 = 255, 60 gives 51 and 0 gives -255. A value as close to
    // the middle as 50.1 gives 0.51, which is cut to 0, so no filter is added.
    if (offset != 0) {
        PixaFilters::BrightnessAdjuster adjuster;
        adjuster.setBrightness(3, offset);
        rows = new PixaFilters::ColorAdjustFilter(rows, adjuster);
    }
    // Contrast 50 would give ln 0.5 / ln 0.5 = 1, a gamma that changes nothing, so it is skipped.
    // Contrast 75 gives ln 0.5 / ln 0.25 = 0.5.
    if (contrast != 50.0) {
        // Contrast 0 and 100 would divide by ln 1 or take ln 0: the gamma is held where the
        // kernel's merge holds it.
        const double gamma = contrast < 0.001    ? 99999.0
                             : contrast > 99.999 ? 0.001
                                                 : std::log(0.5) / std::log((100.0 - contrast) * 0.01);
        InternalFilters::GammaAdjuster adjuster;
        adjuster.setGamma(gamma);
        rows = new PixaFilters::ColorAdjustFilter(rows, adjuster);
    }
    if (fade > 0)
        rows = new PixaFilters::FadeToColor(rows, fade, colour);
    return rows;
}

Pixa::RgbPaletteModel* VexiCustomRasterImageDefImp::makeRgbPaletteModel(int count, char* bytes)
{
    return makeHostPaletteModel(count, bytes);
}

// The watched maps hold a pointer to this reactor, so it has to be taken off them before it is
// destroyed. Erased maps are opened as well, since they hold the pointer too.
VexiCustomRasterImageDefImp::ColorMapReactor::~ColorMapReactor()
{
    for (const DrDbObjectId& id : watched_)
        if (VexiDbColormap* colormap = openForWatch(id)) {
            colormap->removeReactor(this);
            colormap->close();
        }
}

void VexiCustomRasterImageDefImp::ColorMapReactor::attachTo(DrDbObjectId id)
{
    // The id is noted only after the map has opened and taken the reactor, so the destructor does
    // not look for maps that were never attached. A null id is ignored.
    if (VexiDbColormap* colormap = openForWatch(id)) {
        colormap->addReactor(this);
        watched_.append(id);
        colormap->close();
    }
}

void VexiCustomRasterImageDefImp::ColorMapReactor::detachFrom(DrDbObjectId id)
{
    if (VexiDbColormap* colormap = openForWatch(id)) {
        colormap->removeReactor(this);
        watched_.remove(id);
        colormap->close();
    }
}

// Runs when a watched colour map has changed: it hands the new colours to the implementation, then
// has the definition's entities updated, and last tells the callback. The colours must be in place
// before the redraw, or the old ones would be drawn again.
void VexiCustomRasterImageDefImp::ColorMapReactor::modified(const DrDbObject* object)
{
    const auto* colormap = dynamic_cast<const VexiDbColormap*>(object);
    if (!colormap)
        return;
    const VexiRmCString name = colormap->name();
    for (const COLORMAPRECORD& record : owner_->colorMaps_) {
        if (std::strcmp(record.name, name) != 0)
            continue;
        // No update is asked for, because the colours are taken straight from the changed object
        // below and not looked up through the dictionary.
        if (ColorMapImp* imp = owner_->getColormapImp(record, false)) {
            imp->invalidate();
            if (auto* palette = dynamic_cast<PaletteColorMapImp*>(imp))
                palette->setColormap(colormap);
        }
        break;
    }
    // The definition's entities, and through the callback every custom entity, draw again.
    DrDbObject* definition = nullptr;
    // If the definition does not open for write, its entities are not updated, but the callback is
    // still told. The open asks for the class itself, which is what allows the static_cast.
    if (drdbOpenDrDbObject(definition, owner_->self()->objectId(), VexiDbRasterImageDef::desc(), DrDb::kForWrite) ==
        Drft::eOk) {
        static_cast<VexiDbRasterImageDef*>(definition)->updateEntities();
        definition->close();
    }
    // The pointer comes from setColormapCallBack and may be null.
    if (callback_)
        callback_->processRequest();
}
