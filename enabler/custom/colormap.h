#pragma once
// A named colour map stored in a drawing: up to 256 colours with a visibility flag each,
// the value ranges that pick them, and how values are interpreted and distributed over
// the classes. Drawings keep their maps in the dictionary "VEXI_CMAP_DICT" of their named
// objects, under the upper-case form of each name. One standard map, a grey ramp that is
// no drawing object, lives for the whole process.
#include <cstdint>

#include "enabler/export.h"
#include "host/base/dr_array.h"
#include "host/drdb/object.h"
#include "host/drpxsobj/raster_image_def.h"
#include "imaging/core/values/image_pixel.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;
class VexiDbRasterImageDef;

class VEXI_ENABLER_API VexiDbColormap : public DrDbObject {
public:
    // What the values of the coloured band are (elevation, slope, aspect, ...), how the
    // class breaks are spread over them, and what is done after colouring. Files keep the
    // numbers as they are, known or not.
    enum Interpretation : std::int32_t {};
    enum Distribution : std::int32_t {};
    enum PostProcess : std::int32_t {};

    static constexpr int kMaxColors = 256;

    VexiDbColormap();
    ~VexiDbColormap() override;
    DrRxClass* isA() const override;
    static DrRxClass* desc();

    // Drawing objects live on the host's object heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    std::uint32_t setAttributes(DrGiDrawableTraits* traits) override;
    Drft::ErrorStatus dwgInFields(DrDbDwgFiler* filer) override;
    Drft::ErrorStatus dwgOutFields(DrDbDwgFiler* filer) const override;
    Drft::ErrorStatus dxfInFields(DrDbDxfFiler* filer) override;
    Drft::ErrorStatus dxfOutFields(DrDbDxfFiler* filer) const override;

    VexiRmCString name() const;
    void setName(const VexiRmCString& name);
    VexiRmCString paletteName() const;
    void setPaletteName(const VexiRmCString& name);
    Interpretation interpretation() const;
    void setInterpretation(Interpretation interpretation);
    Distribution distribution() const;
    void setDistribution(Distribution distribution);
    PostProcess postProcess() const;
    void setPostProcess(PostProcess postProcess);
    DrDbRasterImageDef::Units units() const;
    void setUnits(DrDbRasterImageDef::Units units);
    const DrArray<double>& ranges() const;
    void setRanges(const DrArray<double>& ranges);
    // Takes count colours (0 to 256; a count outside is brought inside) into the table;
    // the entries after them keep what they held.
    void setColors(int count, const Pixa::RgbColor* colors);
    // Copies the colours in use out and answers their count (at most 256).
    int getColors(Pixa::RgbColor* colors) const;
    int colorCount() const;
    // Entries 0 to 255; any other index is not visible and cannot be made so.
    void setIsVisible(int index, bool visible);
    bool isVisible(int index) const;
    void setTransparentColor(int color);
    int transparentColor() const;
    void setVerticalExaggeration(int exaggeration);
    int verticalExaggeration() const;

    // Registers the class with the host unless it is registered; another class under the
    // name ends the process ("Class mismatch"). The second form hands the host a function
    // that renames the application a saved object names.
    static void rxInit();
    static void rxInit(DrRxAppNameChangeFunction appNameChange);
    // Forgets the class kept by desc and rxInit once the host has deleted it.
    static void forgetDesc();

    static const char* dictionaryName();
    // The drawing's colour-map dictionary; the null id without a drawing or dictionary.
    static DrDbObjectId colormapDictionary(DrDbDatabase* db);
    // Makes the drawing's colour-map dictionary (3 without a drawing); the host's status of
    // an open or store that fails.
    static Drft::ErrorStatus createColormapDictionary(DrDbDatabase* db, DrDbObjectId& id);
    // The map of the id, opened as asked (the caller closes it); the null id gives the
    // standard map, which is not opened. Null when it cannot be opened as a colour map.
    static VexiDbColormap* openVexiDbColormap(DrDbObjectId id, DrDb::OpenMode mode, bool openErased = false);
    // The map of the name in the host's working drawing, open for read, or made (a grey
    // ramp, open for write) when asked to; the standard map's name (in any case) gives the
    // standard map and the null id. Null when there is none and none is made.
    static VexiDbColormap* openVexiDbColormap(const char* name, DrDbObjectId& id, bool create);

    // The first colour-map record of the definition that names the map rebuilds its
    // implementation with the map's colours. The map is closed (unless it is the standard
    // one); the definition stays open.
    static void setModified(VexiDbColormap* colormap, VexiDbRasterImageDef* definition);

    static void createStandard();
    static VexiDbColormap* standardColormap();
    static void destroyStandard();

private:
    VexiRmCString name_;
    VexiRmCString paletteName_;
    Interpretation interpretation_ = Interpretation(4);
    Distribution distribution_ = Distribution(0);
    PostProcess postProcess_ = PostProcess(0);
    DrDbRasterImageDef::Units units_ = DrDbRasterImageDef::kNone;
    DrArray<double> ranges_{0, 8};
    std::int32_t colorCount_ = 0;
    std::int32_t transparentColor_ = 0;
    std::int32_t verticalExaggeration_ = 0;
    std::int32_t reserved_[4] = {};
    Pixa::RgbColor colors_[kMaxColors];
    bool visible_[kMaxColors];

    static DrRxObject* make();
};
