// Which files make up a custom definition and how they turn into bands: one file read as
// it is, or the band files of a multispectral set read together through the multispectral
// codec, their bands grouped as the set groups them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "enabler/custom/colormap.h"
#include "enabler/custom/custom_def_imp.h"
#include "enabler/dem/color_map_imp.h"
#include "enabler/override/file_names_p.h"
#include "enabler/override/override_p.h"
#include "enabler/services/imaging_services.h"
#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"
#include "formats/geospatial/multispectral/multispectral_file_set.h"
#include "formats/geospatial/multispectral/multispectral_module.h"
#include "imaging/core/codec/format_codec_band_properties.h"
#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/codec/format_codec_value_properties.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/descriptors/file_read_descriptor.h"
#include "imaging/core/session/session.h"
#include "imaging/core/values/exceptions.h"

namespace {

// Sample format 1: floating-point samples.
bool isFloatFormat(const Pixa::FormatCodecPropertyInterface* property)
{
    // A null property or one of another class gives false, as the cast then yields null. The comma
    // expression lets getFormat fill the variable before it is compared.
    int format = 0;
    const auto* sample = dynamic_cast<const Pixa::FormatCodecSampleFormatProperty*>(property);
    return sample && (sample->getFormat(format), format == 1);
}

// The band's position inside its group as the codec reports it; -1 when it does not.
int codecPosition(const ImageComponent* band)
{
    // A band without a descriptor, a codec that throws and a property of another class all end in
    // -1, which groupBands takes to mean that the band has no place of its own.
    auto* descriptor = const_cast<Pixa::FileReadDescriptor*>(band->readDescriptor());
    std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
    if (descriptor)
        Pixa::catchPixa([&] { property.reset(descriptor->getProperty(10)); });
    const auto* name = dynamic_cast<const Pixa::FormatCodecMultispectralBandName*>(property.get());
    return name ? name->getBand() : -1;
}

}  // namespace

// Asks the multispectral codecs in turn whether they can read the file and returns the first that
// answers 0. Without a session no codec counts as compatible, so the result is null.
MsMultiFileFormatCodec* VexiCustomRasterImageDefImp::getMultispectralCodec(const char* path)
{
    const Pixa::FileSpecifier file = enabler::fileSpecifierOf(path);
    ::ImagingServices* hub = imagingServices();
    Pixa::PIXASession* session = hub ? hub->session() : nullptr;
    for (int index = 0; index < multispectralCodecCount(); ++index) {
        Pixa::FormatCodecApiVersionInterface* version = getMultispectralCodecApiVersion(index);
        if (!session || !version || !session->isCompatible(version))
            continue;
        MsMultiFileFormatCodec* codec = ::getMultispectralCodec(index);
        // A band set's codec finds the other band files itself and reads them as bands.
        if (!codec || !codec->usesCompanionFiles() || !codec->isMultispectral())
            continue;
        // This value stays if the question throws, and is then treated like a refusal below.
        int answer = -1;
        Pixa::catchPixa([&] { answer = Pixa::FileReadDescriptor::isEncodedBy(file, codec); });
        if (answer == 0)
            return codec;
        // An answer of 2 lets the next codec try. Anything else, the -1 left by a throw included,
        // ends the search without a codec.
        if (answer != 2)
            return nullptr;
    }
    return nullptr;
}

// Without a loaded codec, or with a format text that has no type code, fileType_ keeps its former
// value.
void VexiCustomRasterImageDefImp::setFileType()
{
    if (!loadedCodec_)
        return;
    Pixa::StringBuffer name;
    const_cast<Pixa::ImageFormatCodec*>(loadedCodec_)->getFormatText(0, name);
    if (const char* code = enabler::fileTypeCodeOf(name.c_str(), true))
        fileType_ = code;
}

// Pointer and count change together: the loops and index checks over the groups look at the count
// alone, so it must be 0 whenever the pointer is null.
void VexiCustomRasterImageDefImp::releaseBandGroups()
{
    delete[] bandGroups_;
    bandGroups_ = nullptr;
    bandGroupCount_ = 0;
}

// Rebuilds what the definition knows about its files: a descriptor is made from one file or from a
// band set, the bands are loaded from it, then groups or resolution are taken from the bands, and
// last the palettes get their colour maps again. The order matters, as each stage reads what the
// one before has left.
void VexiCustomRasterImageDefImp::setFileNames(const DrArray<VexiRmCString>& names)
{
    fileNames_.setLogicalLength(0);
    releaseBandGroups();
    for (const VexiRmCString& name : names)
        fileNames_.append(name);
    // The codec pointer was obtained from the descriptor, so the two are dropped together.
    readDescriptor_.reset();
    loadedCodec_ = nullptr;
    if (fileNames_.length() == 0)
        return;

    if (fileNames_.length() == 1) {
        const char* path = (const char*)fileNames_[0];
        if (checkForValidImageFile(path) != Drft::eOk)
            return;
        // If the file cannot be read the descriptor stays null, and the loading of bands further
        // down is skipped; the reference name is still taken from the path.
        if (Pixa::catchPixa([&] { readDescriptor_ = std::make_unique<Pixa::FileReadDescriptor>(enabler::fileSpecifierOf(path)); }))
            readDescriptor_.reset();
        referenceName_ = enabler::baseNameOf(path).c_str();
        dataIsFloat_ = false;
        if (readDescriptor_) {
            std::unique_ptr<Pixa::FormatCodecPropertyInterface> property;
            Pixa::catchPixa([&] { property.reset(readDescriptor_->getProperty(14)); });
            dataIsFloat_ = isFloatFormat(property.get());
        }
    } else {
        // The first file that some codec recognises settles the codec for the whole set. The
        // assignment inside the condition is intended: it ends the loop as soon as the result is
        // not null.
        MsMultiFileFormatCodec* codec = nullptr;
        for (const VexiRmCString& name : fileNames_)
            if ((codec = getMultispectralCodec(name)))
                break;
        std::unique_ptr<MultispectralFileSet> set;
        if (codec)
            Pixa::catchPixa([&] { set.reset(codec->createFileSet()); });
        if (set) {
            // A file the set refuses is left out; the set's own files are what is read.
            for (const VexiRmCString& name : fileNames_)
                Pixa::catchPixa([&] { set->addFileToSet(enabler::fileSpecifierOf(name)); });
            // A set that took none of the files has no first one, so no descriptor is made and no
            // bands are loaded for it.
            if (const Pixa::FileSpecifier* first = set->getFile(0)) {
                // The session's own finder, read and left in place, answers what the set
                // does not hold.
                ::ImagingServices* hub = imagingServices();
                Pixa::PIXASession* session = hub ? hub->session() : nullptr;
                MultispectralFindFile finder(set.get(), session ? session->findFileInterface() : nullptr);
                if (Pixa::catchPixa([&] {
                        readDescriptor_ = std::make_unique<Pixa::FileReadDescriptor>(*first, codec, &finder);
                    }))
                    readDescriptor_.reset();
            }
        }
    }

    if (readDescriptor_) {
        Pixa::catchPixa([&] { loadedCodec_ = readDescriptor_->formatCodec(); });
        // Loading starts from a fresh array so that the new bands do not join the old ones. If
        // loading throws, the array is replaced once more, so that a partly loaded one is not
        // kept.
        replaceBands(std::make_unique<ImageComponentArray>());
        if (Pixa::catchPixa([&] { bands_->load(readDescriptor_.get()); }))
            replaceBands(std::make_unique<ImageComponentArray>());
        setFileType();
    }

    // A set that formed no band has nothing to report.
    if (fileNames_.length() > 1 && bands_->count() > 0) {
        // For a set, the reference name, the number of groups and the sample format come from the
        // properties of the first band's descriptor.
        dataIsFloat_ = false;
        auto* descriptor = const_cast<Pixa::FileReadDescriptor*>(bands_->component(0)->readDescriptor());
        std::unique_ptr<Pixa::FormatCodecPropertySetIterator> properties;
        if (descriptor)
            Pixa::catchPixa([&] { properties.reset(descriptor->newPropertySetIterator()); });
        // The iterator is null if there was no descriptor or the call threw. The loop tests for
        // that in its start and its condition, and then does nothing.
        for (properties ? properties->start() : void(); properties && !properties->endOfList(); properties->step()) {
            Pixa::FormatCodecPropertyInterface* property = properties->current();
            if (auto* reference = dynamic_cast<Pixa::FormatCodecMultispectralReferenceName*>(property)) {
                Pixa::StringBuffer text;
                reference->getValue(text);
                referenceName_ = text.c_str();
            } else if (auto* bucket = dynamic_cast<Pixa::FormatCodecMultispectralBucket*>(property)) {
                releaseBandGroups();
                // The group count is taken only if it lies between 1 and the number of bands. With
                // 8 bands a count of 3 makes three groups, while 0 or 9 leaves none. The groups
                // are still empty here.
                const int count = bucket->getSecond();
                if (count > 0 && count <= bands_->count()) {
                    bandGroups_ = new BANDGROUP[count];
                    bandGroupCount_ = count;
                }
            } else if (property && property->getId() == 14) {
                dataIsFloat_ = isFloatFormat(property);
            }
        }
        // Sorting bands into groups waits until the walk is over, because groupBands needs the
        // final group count.
        groupBands();
    }

    // The vector is filled twice. The first call is there for the unit, which goes into
    // resolutionUnits_; the second overwrites the numbers, so resolution_ holds what
    // resolutionInMM gave.
    if (fileNames_.length() == 1 && bands_->count() > 0) {
        Pixa::Vector2d resolution;
        Pixa::FormatCodecCorrelation::Units units = Pixa::FormatCodecCorrelation::kNoUnits;
        bands_->component(0)->resolution(resolution, units);
        resolutionUnits_ = DrDbRasterImageDef::Units(units);
        bands_->component(0)->resolutionInMM(resolution);
        resolution_ = DrGeVector2d(resolution.x, resolution.y);
    }

    for (const COLORMAPRECORD& record : colorMaps_) {
        if (record.type != ColorMapImp::kPalette)
            continue;
        DrDbObjectId id;
        VexiDbColormap* colormap = VexiDbColormap::openVexiDbColormap(record.name, id, false);
        if (!colormap)
            continue;
        // Only implementations that exist already are served here; one made later gets its colour
        // map from bindColormap.
        for (CachedColorMapImp& cached : colorMapImps_)
            if (cached.id == record.id)
                if (auto* palette = dynamic_cast<PaletteColorMapImp*>(cached.imp)) {
                    palette->invalidate();
                    palette->setColormap(colormap);
                }
        // A colour map that came without an object id is left alone here.
        if (!id.isNull())
            colormap->close();
    }
}

// Counts the bands of each group first, then makes the index arrays, then hands out the places.
// Say bands 4, 5 and 6 share a group and the codec gives them positions 1, 1 and -1: band 4 takes
// place 1, bands 5 and 6 are left over and take 0 and 2, so the indices read 5, 4, 6.
void VexiCustomRasterImageDefImp::groupBands()
{
    // The codec vouches for group indices and positions; a drawing's band set read by
    // another codec may not, so what lies outside is left ungrouped.
    auto groupOf = [&](int band, Pixa::StringBuffer& name, int& group) {
        return bands_->component(band)->group(name, group) && group >= 0 && group < bandGroupCount_;
    };
    for (int band = 0; band < bands_->count(); ++band) {
        Pixa::StringBuffer name;
        int group = -1;
        if (!groupOf(band, name, group))
            continue;
        BANDGROUP& entry = bandGroups_[group];
        // The first band found in a group gives it its name; the count is raised just below, so
        // later bands do not change it.
        if (entry.count == 0)
            entry.name = name.c_str();
        ++entry.count;
    }
    for (int group = 0; group < bandGroupCount_; ++group) {
        BANDGROUP& entry = bandGroups_[group];
        // A group without bands gets no index array. Its count of 0 makes getBandFromGroup return
        // before it would look at one.
        if (entry.count > 0) {
            entry.indices = new int32_t[std::size_t(entry.count)];
            // The value -1 marks a free place, both for the test below and for the search that
            // places the left-over bands.
            std::fill_n(entry.indices, entry.count, -1);
        }
    }
    // A band's place inside its group is the one its codec gives it (the band's running
    // name number counts names within its own file, 0 for every band file); a band
    // without a free place of its own takes the first free one, in band order.
    std::vector<int> leftOver;
    for (int band = 0; band < bands_->count(); ++band) {
        Pixa::StringBuffer name;
        int group = -1;
        if (!groupOf(band, name, group))
            continue;
        const int position = codecPosition(bands_->component(band));
        BANDGROUP& entry = bandGroups_[group];
        // A position outside the group, or one already taken, sends the band to the second round
        // instead of overwriting an earlier band.
        if (position >= 0 && position < entry.count && entry.indices[position] < 0)
            entry.indices[position] = band;
        else
            leftOver.push_back(band);
    }
    // The group has as many places as bands were counted into it, so a free one remains for each
    // band left over and the search cannot run to the end. The call to groupOf succeeded for these
    // bands before, which is why its result is not tested again.
    for (int band : leftOver) {
        Pixa::StringBuffer name;
        int group = -1;
        groupOf(band, name, group);
        BANDGROUP& entry = bandGroups_[group];
        *std::find(entry.indices, entry.indices + entry.count, -1) = band;
    }
}

// This goes by the number of files, so a set from which no band could be formed still counts as
// multispectral.
bool VexiCustomRasterImageDefImp::isMultiSpectral() const { return fileNames_.length() > 1; }
const DrArray<VexiRmCString>& VexiCustomRasterImageDefImp::fileNames() const { return fileNames_; }
int VexiCustomRasterImageDefImp::numBands() const { return bands_->count(); }
int VexiCustomRasterImageDefImp::numBandGroups() const { return bandGroupCount_; }

ImageComponent* VexiCustomRasterImageDefImp::getBand(int index) const
{
    return index >= 0 && index < bands_->count() ? bands_->component(index) : nullptr;
}

ImageComponent* VexiCustomRasterImageDefImp::getBandFromGroup(int group, int index) const
{
    // The place inside the group is turned into a band number, which getBand checks again. Groups
    // that have names but no bands give null for any index.
    if (group < 0 || group >= bandGroupCount_ || index < 0 || index >= bandGroups_[group].count)
        return nullptr;
    return getBand(bandGroups_[group].indices[index]);
}

void VexiCustomRasterImageDefImp::getBandGroupNames(DrArray<VexiRmCString>& names) const
{
    // The names are added behind whatever the caller's array already holds.
    for (int group = 0; group < bandGroupCount_; ++group)
        names.append(bandGroups_[group].name);
}

// Without groups, one is made for each name, without bands in it. Groups that exist are only
// renamed, and names beyond their number are ignored.
void VexiCustomRasterImageDefImp::setBandGroupNames(const DrArray<VexiRmCString>& names)
{
    if (bandGroupCount_ == 0 && names.length() > 0) {
        bandGroups_ = new BANDGROUP[std::size_t(names.length())];
        bandGroupCount_ = names.length();
    }
    // Fewer names than groups name the first groups only.
    for (int group = 0; group < bandGroupCount_ && group < names.length(); ++group)
        bandGroups_[group].name = names[group];
}

// Steps over n characters of the current locale's multibyte encoding and stops early at the end of
// the text. In a UTF-8 locale a step over an accented e moves two bytes. Zero or a negative n
// returns the text itself.
const char* incrementTo(const char* text, int n)
{
    // This call puts mblen back into its initial shift state, so an earlier text cannot influence
    // this one.
    std::mblen(nullptr, 0);
    for (int i = 0; i < n && *text; ++i) {
        // For bytes that form no valid character mblen returns -1; moving on by one byte then
        // keeps the loop going.
        const int step = std::mblen(text, MB_CUR_MAX);
        text += step > 0 ? step : 1;
    }
    return text;
}

// Counts the bytes that follow the character at index n. For "abcd" and n = 1 that character is b,
// and the 2 bytes of "cd" remain. A negative n gives the full length, 4, and an n at or past the
// end gives 0.
int bytesToEnd(const char* text, int n)
{
    if (n < 0)
        return int(std::strlen(text));
    const char* at = incrementTo(text, n);
    if (*at) {
        const int step = std::mblen(at, MB_CUR_MAX);
        at += step > 0 ? step : 1;
    }
    return int(std::strlen(at));
}

// The destination may be the same buffer as the first text or overlap it, which is why memmove is
// used and the length is taken beforehand. The second text must not overlap the destination, which
// needs room for both texts and the terminator.
void concatenate(char* destination, const char* first, const char* second)
{
    const std::size_t length = std::strlen(first);
    std::memmove(destination, first, length);
    std::strcpy(destination + length, second);
}
