#include "formats/raster/tiff/tiff_handle_p.h"

#include "formats/framework/file_handle.h"
#include "formats/raster/tiff/tiff_input_stream_p.h"
#include "formats/raster/tiff/tiff_output_stream_p.h"
#include "formats/raster/tiff/tiff_pixel_layout_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <new>
#include <utility>

#include <unistd.h>

namespace PixaFormats {

namespace {

int stayQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;  // handled: libtiff's process-wide handlers are not called
}

int countQuietly(TIFF*, void* errors, const char*, const char*, va_list)
{
    ++*static_cast<int*>(errors);
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Built once and only read afterwards; libtiff copies the handlers into each handle.
TIFFOpenOptions* quietOptions()
{
    static const std::unique_ptr<TIFFOpenOptions, OptionsFree> options = [] {
        std::unique_ptr<TIFFOpenOptions, OptionsFree> made(TIFFOpenOptionsAlloc());
        if (!made)
            throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(made.get(), stayQuiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(made.get(), stayQuiet, nullptr);
        return made;
    }();
    return options.get();
}

// The GeoTIFF tags, known to libtiff as libgeotiff's XTIFFOpen makes them known: counts
// passed with the values, which is how the GeoTIFF module reads them. Registering them
// here keeps libgeotiff, and PROJ behind it, out of every process that never meets a
// georeferenced file.
TIFFExtendProc g_parentExtender = nullptr;

void extendWithGeoTiffTags(TIFF* tif)
{
    static const TIFFFieldInfo kGeoTiffFields[] = {
        {33550, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoPixelScale")},
        {33920, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("Intergraph TransformationMatrix")},
        {34264, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("GeoTransformationMatrix")},
        {33922, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTiePoints")},
        {34735, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectory")},
        {34736, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParams")},
        {34737, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoASCIIParams")},
    };
    // Where libtiff cannot grow its tables of fields for want of memory, it leaves the handle
    // with a count of fields and no table, which its next look-up, or its close, follows to
    // a null pointer. The handle cannot be used or closed: the open is left by the memory
    // failure it is (through libtiff's frames, which carry unwind tables), and the handle
    // is given up.
    if (TIFFMergeFieldInfo(tif, kGeoTiffFields, sizeof kGeoTiffFields / sizeof kGeoTiffFields[0]) != 0)
        throw std::bad_alloc();
    if (g_parentExtender)
        g_parentExtender(tif);
}

void registerGeoTiffTags()
{
    static std::once_flag once;
    std::call_once(once, [] { g_parentExtender = TIFFSetTagExtender(extendWithGeoTiffTags); });
}

// The procedures of a TIFF read through a TiffInputStream or written through a
// TiffOutputStream, the handle's client data.
template <class Stream>
Stream& streamOf(thandle_t handle)
{
    return *static_cast<Stream*>(handle);
}
template <class Stream>
tmsize_t streamRead(thandle_t handle, void* data, tmsize_t bytes)
{
    return bytes < 0 ? -1 : tmsize_t(streamOf<Stream>(handle).read(data, size_t(bytes)));
}
tmsize_t streamWrite(thandle_t handle, void* data, tmsize_t bytes)
{
    return bytes < 0 ? -1 : tmsize_t(streamOf<TiffOutputStream>(handle).write(data, size_t(bytes)));
}
tmsize_t noWriting(thandle_t, void*, tmsize_t)
{
    return -1;
}
template <class Stream>
toff_t streamSeek(thandle_t handle, toff_t offset, int whence)
{
    return toff_t(streamOf<Stream>(handle).seek(int64_t(offset), whence));
}
int outputClose(thandle_t handle)
{
    const std::unique_ptr<TiffOutputStream> stream(&streamOf<TiffOutputStream>(handle));
    return stream->close() ? 0 : -1;
}
int inputClose(thandle_t handle)
{
    delete &streamOf<TiffInputStream>(handle);
    return 0;
}
template <class Stream>
toff_t streamSize(thandle_t handle)
{
    return toff_t(streamOf<Stream>(handle).size());
}
int noMapping(thandle_t, void**, toff_t*)
{
    return 0;
}
void noUnmapping(thandle_t, void*, toff_t) {}
int streamMap(thandle_t handle, void** base, toff_t* size)
{
    int64_t bytes = 0;
    if (!streamOf<TiffInputStream>(handle).map(*base, bytes))
        return 0;
    *size = toff_t(bytes);
    return 1;
}

TiffHandle openOnDescriptor(int descriptor, const std::string& name, const char* mode)
{
    registerGeoTiffTags();
    // libtiff reads the header from where the descriptor stands; one that cannot be read
    // would be written anew in the modes that write.
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    TIFF* tif = TIFFFdOpenExt(descriptor, name.c_str(), mode, quietOptions());
    if (!tif)
        ::close(descriptor);
    return TiffHandle(tif);
}

// mapped: libtiff reads the file through a mapping of it (the stream's, which goes when the
// handle closes) rather than through reads.
TiffHandle openReadOnly(const std::string& path, TIFFOpenOptions* options, bool mapped = false)
{
    // Only regular files are TIFF files here: a pipe or a device would block or never end.
    FileHandle regular = FileHandle::openForReading(path);
    if (!regular.isOpen())
        return nullptr;
    auto stream = std::make_unique<TiffInputStream>(std::move(regular));
    // Read, not mapped ("m"), unless asked: a mapping keeps every page of the file that a
    // read touched resident in this process, the whole file by the end of a large image,
    // until the decoder lets them go.
    TIFF* tif = TIFFClientOpenExt(path.c_str(), mapped ? "r" : "rm", stream.get(), streamRead<TiffInputStream>,
                                  noWriting, streamSeek<TiffInputStream>, inputClose, streamSize<TiffInputStream>,
                                  mapped ? streamMap : noMapping, noUnmapping, options);
    // Once open, the handle's close procedure owns the stream.
    if (tif)
        stream.release();
    return TiffHandle(tif);
}

// Whether the directory's strips are decoded from a mapping of the file: libtiff reads a
// strip whole into memory before it decodes a row of it (and a strip of many megabytes
// into a buffer it grows in steps, each fresh memory whose every page is a fault), where
// in place only the pages the decoder has reached are read, and let go once passed. The
// largest strip's size is known up front.
bool decodesInPlace(TIFF* tif)
{
    if (TIFFIsTiled(tif))
        return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Stored rows are read a row at a time already; the old JPEG coding reads the file
    // its own way.
    if (compression == COMPRESSION_NONE || compression == COMPRESSION_OJPEG)
        return false;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    // So many strips are small ones.
    if (strips == 0 || strips > 65536)
        return false;
    uint64_t largest = 0;
    for (uint32_t strip = 0; strip < strips; ++strip)
        largest = std::max(largest, TIFFGetStrileByteCount(tif, strip));
    // A strip the file cannot hold fails its own read.
    return largest >= kLargeStripBytes && largest <= uint64_t(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
}

TiffHandle openOnDirectory(const std::string& path, int directory, TIFFOpenOptions* options, bool mapped)
{
    TiffHandle tif = openReadOnly(path, options, mapped);
    if (!tif || (directory != 0 && !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(directory))))
        return nullptr;
    return tif;
}

// What a reading handle on the directory of the file at path is set to.
TiffHandle readingDirectory(TiffHandle tif, const std::string& path, int directory, TIFFOpenOptions* options)
{
    // Open again mapped, as libtiff maps a file when it opens it. The handle stays on this
    // directory, whose strips the mapping is for.
    if (decodesInPlace(tif.get()))
        if (TiffHandle mapped = openOnDirectory(path, directory, options, true))
            tif = std::move(mapped);
    // YCbCr JPEG data is decoded to RGB by the JPEG library itself, as libtiff's own RGBA
    // reader does, so that its rows and tiles come as plain RGB samples.
    uint16_t photometric = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_JPEG && TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) &&
        photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // Deflate data that holds more than its strip or tile does is decoded by zlib: through
    // libdeflate, libtiff takes such data as read while the last bytes of the chunk are
    // left as the buffer had them.
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
        TIFFSetField(tif.get(), TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB);
    return tif;
}

TiffHandle openDirectory(const Pixa::FileSpecifier& file, int directory, TIFFOpenOptions* options)
{
    if (!namesRealFile(file) || directory < 0)
        return nullptr;
    registerGeoTiffTags();
    const std::string path = nativePath(file);
    TiffHandle tif = openOnDirectory(path, directory, options, false);
    return tif ? readingDirectory(std::move(tif), path, directory, options) : nullptr;
}

}  // namespace

void TiffCloser::operator()(TIFF* tif) const
{
    TIFFClose(tif);
}

TiffHandle openTiff(const std::string& path)
{
    registerGeoTiffTags();
    return openPlainTiff(path);
}

TiffHandle openPlainTiff(const std::string& path)
{
    return openReadOnly(path, quietOptions());
}

TiffHandle openTiffDirectory(const Pixa::FileSpecifier& file, int directory)
{
    return openDirectory(file, directory, quietOptions());
}

TiffHandle openTiffDirectory(TiffHandle open, const Pixa::FileSpecifier& file, int directory)
{
    if (!open || !namesRealFile(file) || directory < 0 || !TIFFSetDirectory(open.get(), tdir_t(directory)))
        return nullptr;
    return readingDirectory(std::move(open), nativePath(file), directory, quietOptions());
}

TiffHandle openTiffDirectory(const Pixa::FileSpecifier& file, int directory, int& errors)
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), countQuietly, &errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), stayQuiet, nullptr);
    return openDirectory(file, directory, options.get());
}

namespace {

const TiffInputStream* inputStreamOf(TIFF* tif)
{
    return tif && TIFFGetReadProc(tif) == streamRead<TiffInputStream> ? &streamOf<TiffInputStream>(TIFFClientdata(tif))
                                                                       : nullptr;
}

}  // namespace

size_t readBufferBytes(TIFF* tif)
{
    const TiffInputStream* stream = inputStreamOf(tif);
    return stream ? stream->heldBytes() : 0;
}

void releaseReadPages(TIFF* tif)
{
    if (const TiffInputStream* stream = inputStreamOf(tif))
        stream->mapping().releasePages();
}

bool readBytesLost(TIFF* tif)
{
    const TiffInputStream* stream = inputStreamOf(tif);
    return stream && stream->mapping().bytesLost();
}

TiffHandle writeTiff(int descriptor, const std::string& name)
{
    registerGeoTiffTags();
    auto stream = std::make_unique<TiffOutputStream>(descriptor);
    TIFF* tif = TIFFClientOpenExt(name.c_str(), "w", stream.get(), streamRead<TiffOutputStream>, streamWrite,
                                  streamSeek<TiffOutputStream>, outputClose, streamSize<TiffOutputStream>, noMapping,
                                  noUnmapping, quietOptions());
    // Once open, the handle's close procedure owns the stream.
    if (tif)
        stream.release();
    return TiffHandle(tif);
}

bool flushWrittenTiff(TIFF* tif)
{
    return tif && TIFFGetCloseProc(tif) == outputClose && streamOf<TiffOutputStream>(TIFFClientdata(tif)).flush();
}

TiffHandle updateTiff(int descriptor, const std::string& name)
{
    return openOnDescriptor(descriptor, name, "r+");
}

}  // namespace PixaFormats
