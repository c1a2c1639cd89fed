// Builds on the installed headers alone: the codec table, a data model and an exception.

#include "formats/framework/module_functions.h"
#include "imaging/core/codec/image_format_codec.h"
#include "imaging/core/values/data_model.h"
#include "imaging/core/values/exceptions.h"
#include "platform/cpu.h"

#include <cstdio>

// The implementation headers stay behind the public face.
#if __has_include("imaging/core/descriptors/file_read_descriptor_imp.h") || __has_include("formats/framework/codec_frame.h")
#error "an implementation header was installed"
#endif

int main()
{
    if (getFormatCodecCount() != 17) {
        std::puts("codec table size");
        return 1;
    }
    Pixa::ImageFormatCodec* codec = getFormatCodec(0);
    if (!codec || !(codec->accessModes() & Pixa::ImageFormatCodec::kCanRead)) {
        std::puts("first codec");
        return 1;
    }
    releaseFormatCodecs(-1);
    if (Pixa::DataModelAttributes::bytesPerRow(3, Pixa::DataModelAttributes::kEightBit) != 8) {
        std::puts("row size");
        return 1;
    }
    const Pixa::PixaExceptionPtr caught = Pixa::catchPixa(
        [] { Pixa::throwPixa<Pixa::ImageException>("thrown across the library", 5); });
    if (!caught || Pixa::errorOf(*caught) != 5) {
        std::puts("exception");
        return 1;
    }
    return 0;
}
