/*
 * Offers one multispectral codec through C functions that take an index, of which 0 is the valid
 * one. The codec is made on the first request, shared by later ones, and made anew if asked for
 * after a release.
 */
#include "formats/geospatial/multispectral/multispectral_module.h"

#include "formats/geospatial/multispectral/ms_geotiff_format_codec.h"

#include <memory>
#include <mutex>
#include <new>

namespace {

MsGeoTiffFormatCodecApiVersion g_apiVersion;

// Callers on several threads may ask first at once: one codec is made, under the lock.
std::mutex g_lock;
std::unique_ptr<MsGeoTiffFormatCodec> g_codec;

}  // namespace

extern "C" {

int multispectralCodecCount()
{
    return 1;
}

MsMultiFileFormatCodec* getMultispectralCodec(int index)
{
    if (index != 0)
        return nullptr;
    const std::lock_guard<std::mutex> guard(g_lock);
    if (!g_codec) {
        try {
            g_codec = std::make_unique<MsGeoTiffFormatCodec>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return g_codec.get();
}

Pixa::FormatCodecApiVersionInterface* getMultispectralCodecApiVersion(int index)
{
    return index == 0 ? &g_apiVersion : nullptr;
}

// Both -1 and 0 drop the one codec. Pointers handed out earlier must not be used afterwards.
void releaseMultispectralCodec(int index)
{
    if (index != -1 && index != 0)
        return;
    const std::lock_guard<std::mutex> guard(g_lock);
    g_codec.reset();
}

}  // extern "C"
