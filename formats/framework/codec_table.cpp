// The table of the library's codecs. The index of a codec is part of the interface:
// callers register the codecs in table order and the session asks them in that order.

#include "formats/framework/module_functions.h"
#include "formats/geospatial/dem/dem_format_codec.h"
#include "formats/geospatial/doq/doq_format_codec.h"
#include "formats/geospatial/ecw/ecw_format_codec.h"
#include "formats/geospatial/geospot/geospot_format_codec.h"
#include "formats/geospatial/mrsid/mrsid_format_codec.h"
#include "formats/raster/bmp/bmp_format_codec.h"
#include "formats/raster/cals/cals_format_codec.h"
#include "formats/raster/flic/flic_format_codec.h"
#include "formats/raster/gif/gif_format_codec.h"
#include "formats/raster/jfif/jfif_format_codec.h"
#include "formats/raster/kg4/kg4_format_codec.h"
#include "formats/raster/pcx/pcx_format_codec.h"
#include "formats/raster/pict/pict_format_codec.h"
#include "formats/raster/png/png_format_codec.h"
#include "formats/raster/rlc/rlc_format_codec.h"
#include "formats/raster/targa/targa_format_codec.h"
#include "formats/raster/tiff/tiff_format_codec.h"

#include <array>
#include <mutex>
#include <new>

namespace {

using CodecFactory = Pixa::ImageFormatCodec* (*)();

// Gives null when memory runs out; getFormatCodec then leaves the slot empty, and the next call
// tries again.
template <class Codec>
Pixa::ImageFormatCodec* makeCodec()
{
    // A constructor that throws has its memory freed and its exception passed on.
    return new (std::nothrow) Codec();
}

// Pairs the way to make a codec with its version object, so a caller can check the version before
// any codec is made.
struct TableEntry {
    CodecFactory make;
    Pixa::FormatCodecApiVersionInterface* apiVersion;
};

// The version objects are statics that the table only points to; releaseFormatCodecs leaves them
// alone, so their pointers outlast the codecs.
BmpFormatCodecApiVersion g_bmpApiVersion;
TiffFormatCodecApiVersion g_tiffApiVersion;
EcwFormatCodecApiVersion g_ecwApiVersion;
CalsFormatCodecApiVersion g_calsApiVersion;
GeospotFormatCodecApiVersion g_geospotApiVersion;
MrSidFormatCodecApiVersion g_mrSidApiVersion;
Kg4FormatCodecApiVersion g_kg4ApiVersion;
PictFormatCodecApiVersion g_pictApiVersion;
RlcFormatCodecApiVersion g_rlcApiVersion;
TargaFormatCodecApiVersion g_targaApiVersion;
PngFormatCodecApiVersion g_pngApiVersion;
JfifFormatCodecApiVersion g_jfifApiVersion;
PcxFormatCodecApiVersion g_pcxApiVersion;
FlicFormatCodecApiVersion g_flicApiVersion;
DoqFormatCodecApiVersion g_doqApiVersion;
DemFormatCodecApiVersion g_demApiVersion;
GifFormatCodecApiVersion g_gifApiVersion;

// Index 0 is BMP, 10 is PNG and 16 is GIF; a new entry anywhere but at the end shifts the indices
// after it. The size has to grow with the list: a larger size than entries would leave null
// factories that getFormatCodec calls.
const std::array<TableEntry, 17> kTable = {{
    {makeCodec<BmpFormatCodec>, &g_bmpApiVersion},
    {makeCodec<TiffFormatCodec>, &g_tiffApiVersion},
    {makeCodec<EcwFormatCodec>, &g_ecwApiVersion},
    {makeCodec<CalsFormatCodec>, &g_calsApiVersion},
    {makeCodec<GeospotFormatCodec>, &g_geospotApiVersion},
    {makeCodec<MrSidFormatCodec>, &g_mrSidApiVersion},
    {makeCodec<Kg4FormatCodec>, &g_kg4ApiVersion},
    {makeCodec<PictFormatCodec>, &g_pictApiVersion},
    {makeCodec<RlcFormatCodec>, &g_rlcApiVersion},
    {makeCodec<TargaFormatCodec>, &g_targaApiVersion},
    {makeCodec<PngFormatCodec>, &g_pngApiVersion},
    {makeCodec<JfifFormatCodec>, &g_jfifApiVersion},
    {makeCodec<PcxFormatCodec>, &g_pcxApiVersion},
    {makeCodec<FlicFormatCodec>, &g_flicApiVersion},
    {makeCodec<DoqFormatCodec>, &g_doqApiVersion},
    {makeCodec<DemFormatCodec>, &g_demApiVersion},
    {makeCodec<GifFormatCodec>, &g_gifApiVersion},
}};

// The codecs made so far; guarded so that two threads asking for one codec get one.
struct CodecTable {
    std::mutex lock;
    // Null marks a codec not made yet. These are plain pointers, so a codec lives until
    // releaseFormatCodecs deletes it.
    std::array<Pixa::ImageFormatCodec*, kTable.size()> codecs{};
};

CodecTable& codecTable()
{
    // Made on first use, and the language lets only one thread do so.
    static CodecTable table;
    return table;
}

bool inTable(int index)
{
    return index >= 0 && static_cast<size_t>(index) < kTable.size();
}

}  // namespace

extern "C" {

int getFormatCodecCount()
{
    return static_cast<int>(kTable.size());
}

// The table keeps ownership: callers must not delete the codec, nor use it after
// releaseFormatCodecs has been called for its index or for -1.
Pixa::ImageFormatCodec* getFormatCodec(int index)
{
    if (!inTable(index))
        return nullptr;
    CodecTable& table = codecTable();
    // Held while the codec is constructed, so a codec's constructor must not call getFormatCodec
    // or releaseFormatCodecs: the mutex is not recursive. If the constructor throws, the guard
    // unlocks and the slot stays null.
    std::lock_guard guard(table.lock);
    Pixa::ImageFormatCodec*& codec = table.codecs[static_cast<size_t>(index)];
    if (!codec)
        codec = kTable[static_cast<size_t>(index)].make();
    return codec;
}

Pixa::FormatCodecApiVersionInterface* getFormatCodecApiVersion(int index)
{
    // Needs no lock, since kTable is constant.
    return inTable(index) ? kTable[static_cast<size_t>(index)].apiVersion : nullptr;
}

void releaseFormatCodecs(int index)
{
    // -1 stands for all codecs; other indices outside the table do nothing.
    if (index != -1 && !inTable(index))
        return;
    CodecTable& table = codecTable();
    std::lock_guard guard(table.lock);
    for (size_t i = 0; i < table.codecs.size(); ++i) {
        if (index == -1 || static_cast<size_t>(index) == i) {
            delete table.codecs[i];
            // Back to null, so that the next getFormatCodec makes a new codec instead of returning
            // the deleted one. Slots never filled are harmless here, as deleting null does
            // nothing.
            table.codecs[i] = nullptr;
        }
    }
}

}  // extern "C"
