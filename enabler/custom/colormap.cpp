// The colour-map object: its data, its class with the host, its dictionary in drawings,
// the by-name open the image classes use, and the standard grey ramp.
#include "enabler/custom/colormap.h"

#include <algorithm>
#include <cstring>

#include "enabler/module/drawing_classes_p.h"
#include "host/drdb/database.h"
#include "host/drdb/dictionary.h"
#include "host/drdb/host_services.h"

namespace {

constexpr const char kColormapClassName[] = "VexiDbColormap";
constexpr const char kDictionaryName[] = "VEXI_CMAP_DICT";

DrRxClass* g_colormapClass = nullptr;
// Owned here: createStandard makes it and destroyStandard frees it. It is null outside that span,
// so an open by the null id can also answer null.
VexiDbColormap* g_standard = nullptr;

bool validIndex(int index) { return index >= 0 && index < VexiDbColormap::kMaxColors; }

}  // namespace

// The array of flags has no initializer in the class, so it must be filled here; otherwise
// isVisible would read indeterminate values.
VexiDbColormap::VexiDbColormap() { std::fill(std::begin(visible_), std::end(visible_), true); }

VexiDbColormap::~VexiDbColormap() = default;

// This and operator delete must stay on the same heap, since each block that one allocates is
// released by the other.
void* VexiDbColormap::operator new(std::size_t size) { return DrHeapOperators::allocRawMem(size); }
void VexiDbColormap::operator delete(void* memory) { DrHeapOperators::freeRawMem(memory); }

// The factory that rxInit passes along when it registers the class.
DrRxObject* VexiDbColormap::make() { return new VexiDbColormap; }

DrRxClass* VexiDbColormap::isA() const { return desc(); }

DrRxClass* VexiDbColormap::desc() { return enabler::registeredClass(g_colormapClass, kColormapClassName); }

void VexiDbColormap::rxInit() { rxInit(nullptr); }

void VexiDbColormap::rxInit(DrRxAppNameChangeFunction appNameChange)
{
    enabler::registerDrawingClass(g_colormapClass, kColormapClassName, "DrDbObject", make, "VEXIDBCOLORMAP",
                                  appNameChange);
}

void VexiDbColormap::forgetDesc() { g_colormapClass = nullptr; }

std::uint32_t VexiDbColormap::setAttributes(DrGiDrawableTraits*) { return 0; }

VexiRmCString VexiDbColormap::name() const
{
    // Each getter of this class asserts read access before it touches a field, and each setter
    // asserts write access. Code that fills a new map inside the class can write the fields
    // directly.
    assertReadEnabled();
    return name_;
}

void VexiDbColormap::setName(const VexiRmCString& name)
{
    assertWriteEnabled();
    name_ = name;
}

VexiRmCString VexiDbColormap::paletteName() const
{
    assertReadEnabled();
    return paletteName_;
}

void VexiDbColormap::setPaletteName(const VexiRmCString& name)
{
    assertWriteEnabled();
    paletteName_ = name;
}

VexiDbColormap::Interpretation VexiDbColormap::interpretation() const
{
    assertReadEnabled();
    return interpretation_;
}

void VexiDbColormap::setInterpretation(Interpretation interpretation)
{
    assertWriteEnabled();
    interpretation_ = interpretation;
}

VexiDbColormap::Distribution VexiDbColormap::distribution() const
{
    assertReadEnabled();
    return distribution_;
}

void VexiDbColormap::setDistribution(Distribution distribution)
{
    assertWriteEnabled();
    distribution_ = distribution;
}

VexiDbColormap::PostProcess VexiDbColormap::postProcess() const
{
    assertReadEnabled();
    return postProcess_;
}

void VexiDbColormap::setPostProcess(PostProcess postProcess)
{
    assertWriteEnabled();
    postProcess_ = postProcess;
}

DrDbRasterImageDef::Units VexiDbColormap::units() const
{
    assertReadEnabled();
    return units_;
}

void VexiDbColormap::setUnits(DrDbRasterImageDef::Units units)
{
    assertWriteEnabled();
    units_ = units;
}

// The reference is to the member itself: it shows later changes by setRanges and dies with the
// map, so copy the array to keep it longer.
const DrArray<double>& VexiDbColormap::ranges() const
{
    assertReadEnabled();
    return ranges_;
}

void VexiDbColormap::setRanges(const DrArray<double>& ranges)
{
    assertWriteEnabled();
    ranges_ = ranges;
}

void VexiDbColormap::setColors(int count, const Pixa::RgbColor* colors)
{
    assertWriteEnabled();
    // A count of 300 becomes 256 and -5 becomes 0, which keeps the copy within the table. The
    // count is stored even when colors is null, and the entries already in the table then count as
    // in use.
    count = std::clamp(count, 0, kMaxColors);
    colorCount_ = count;
    if (colors && count > 0)
        std::memcpy(colors_, colors, size_t(count) * sizeof *colors_);
}

int VexiDbColormap::getColors(Pixa::RgbColor* colors) const
{
    assertReadEnabled();
    // A null buffer makes this a plain query of the count. The buffer's size is not passed, so the
    // caller must provide room for the count in use; kMaxColors entries are enough for any count
    // that setColors stores.
    if (colors && colorCount_ > 0)
        std::memcpy(colors, colors_, size_t(colorCount_) * sizeof *colors_);
    return colorCount_;
}

int VexiDbColormap::colorCount() const
{
    assertReadEnabled();
    return colorCount_;
}

void VexiDbColormap::setIsVisible(int index, bool visible)
{
    assertWriteEnabled();
    if (validIndex(index))
        visible_[index] = visible;
}

bool VexiDbColormap::isVisible(int index) const
{
    assertReadEnabled();
    return validIndex(index) && visible_[index];
}

void VexiDbColormap::setTransparentColor(int color)
{
    assertWriteEnabled();
    transparentColor_ = color;
}

int VexiDbColormap::transparentColor() const
{
    assertReadEnabled();
    return transparentColor_;
}

void VexiDbColormap::setVerticalExaggeration(int exaggeration)
{
    assertWriteEnabled();
    verticalExaggeration_ = exaggeration;
}

int VexiDbColormap::verticalExaggeration() const
{
    assertReadEnabled();
    return verticalExaggeration_;
}

const char* VexiDbColormap::dictionaryName() { return kDictionaryName; }

DrDbObjectId VexiDbColormap::colormapDictionary(DrDbDatabase* db)
{
    // Starts null, which is the answer when there is no drawing or its named objects cannot be
    // opened.
    DrDbObjectId id;
    DrDbDictionary* named = nullptr;
    if (!db || db->getNamedObjectsDictionary(named, DrDb::kForRead) != Drft::eOk)
        return id;
    named->getAt(kDictionaryName, id);
    // Closed before returning, because workingDictionary may go on to createColormapDictionary,
    // which opens the same dictionary for write.
    named->close();
    return id;
}

Drft::ErrorStatus VexiDbColormap::createColormapDictionary(DrDbDatabase* db, DrDbObjectId& id)
{
    if (!db)
        return Drft::eInvalidInput;
    DrDbDictionary* named = nullptr;
    if (const Drft::ErrorStatus status = db->getNamedObjectsDictionary(named, DrDb::kForWrite))
        return status;
    // Until setAt succeeds the new dictionary belongs to this function, which deletes it on
    // failure. Once stored it belongs to the drawing, so it is closed and not deleted.
    auto* dictionary = new DrDbDictionary;
    const Drft::ErrorStatus stored = named->setAt(kDictionaryName, dictionary, id);
    named->close();
    if (stored != Drft::eOk) {
        delete dictionary;
        return stored;
    }
    dictionary->close();
    return Drft::eOk;
}

VexiDbColormap* VexiDbColormap::openVexiDbColormap(DrDbObjectId id, DrDb::OpenMode mode, bool openErased)
{
    if (id.isNull())
        return g_standard;
    DrDbObject* object = nullptr;
    // Passing desc() restricts the open to colour maps, which is what makes the static_cast below
    // valid.
    if (drdbOpenDrDbObject(object, id, desc(), mode, openErased) != Drft::eOk)
        return nullptr;
    return static_cast<VexiDbColormap*>(object);
}

namespace {

// The working drawing's colour-map dictionary, made when it has none; null id on failure.
DrDbObjectId workingDictionary()
{
    // Without host services the drawing is null, and that needs no test of its own:
    // colormapDictionary answers the null id, createColormapDictionary refuses with eInvalidInput,
    // and the result is the null id.
    DrDbDatabase* db = s_pServices ? s_pServices->workingDatabase() : nullptr;
    DrDbObjectId id = VexiDbColormap::colormapDictionary(db);
    if (id.isNull() && VexiDbColormap::createColormapDictionary(db, id) != Drft::eOk)
        id.setNull();
    return id;
}

DrDbDictionary* openDictionary(DrDbObjectId id, DrDb::OpenMode mode)
{
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDbDictionary::desc(), mode) != Drft::eOk)
        return nullptr;
    return static_cast<DrDbDictionary*>(object);
}

}  // namespace

VexiDbColormap* VexiDbColormap::openVexiDbColormap(const char* name, DrDbObjectId& id, bool create)
{
    if (!name)
        return nullptr;
    // Only the standard map's own open answers its name: it is in no drawing.
    if (g_standard && g_standard->name_.CompareNoCase(name) == 0) {
        id.setNull();
        return g_standard;
    }
    // Makes the dictionary when the drawing has none, even for a lookup with create false.
    const DrDbObjectId dictionaryId = workingDictionary();
    if (dictionaryId.isNull())
        return nullptr;
    DrDbDictionary* dictionary = openDictionary(dictionaryId, DrDb::kForRead);
    if (!dictionary)
        return nullptr;
    // The key is upper case while name_ keeps the caller's spelling, so "Slope" and "SLOPE" lead
    // to the same map.
    VexiRmCString key(name);
    key.MakeUpper();
    // Clears whatever the caller had in id, so that an old value is not mistaken for a found
    // entry.
    id.setNull();
    dictionary->getAt(key, id);
    dictionary->close();
    // An entry that exists but cannot be opened as a colour map gives null here, even with create
    // true; no new map is stored over it.
    if (!id.isNull())
        return openVexiDbColormap(id, DrDb::kForRead, false);
    if (!create)
        return nullptr;

    auto* map = new VexiDbColormap;
    map->name_ = name;
    // Replaces the in-class default of 4.
    map->interpretation_ = Interpretation(0);
    map->verticalExaggeration_ = 1;
    map->colorCount_ = kMaxColors;
    // The grey ramp: entry i gets i for its three colour values and 255 as the last, so entry 128
    // is (128, 128, 128, 255).
    for (int i = 0; i < kMaxColors; ++i)
        map->colors_[i] = Pixa::RgbColor(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255);
    // The dictionary was closed after the lookup and is opened for write only now that there is a
    // map to store. Until setAt takes the map, each failure path has to delete it.
    dictionary = openDictionary(dictionaryId, DrDb::kForWrite);
    if (!dictionary) {
        delete map;
        return nullptr;
    }
    // On success this also fills id, which the caller receives together with the map.
    const Drft::ErrorStatus stored = dictionary->setAt(key, map, id);
    dictionary->close();
    // A map the dictionary did not take is in no drawing: nobody else would free it.
    if (stored != Drft::eOk) {
        delete map;
        id.setNull();
        return nullptr;
    }
    // Only the dictionary has been closed; the map itself is still open, and closing it is left to
    // the caller.
    return map;
}

void VexiDbColormap::createStandard()
{
    // Frees the earlier standard map, so pointers that standardColormap or an open by the null id
    // gave out before this call are no longer valid.
    delete g_standard;
    g_standard = new VexiDbColormap;
}

VexiDbColormap* VexiDbColormap::standardColormap() { return g_standard; }

void VexiDbColormap::destroyStandard()
{
    delete g_standard;
    // Nulling the pointer makes a second call harmless, since deleting null does nothing, and lets
    // the open by name skip its test of the standard map.
    g_standard = nullptr;
}
