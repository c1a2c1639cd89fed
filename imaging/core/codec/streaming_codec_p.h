#pragma once
// The stream side of a codec, for the descriptors that read and write streams.

#include "imaging/core/codec/format_codec.h"

namespace Pixa {

// Null unless the codec says it works on streams and has the interface to do it.
inline ImageFormatCodecStreamingInterface* streamingInterfaceOf(ImageFormatCodec* codec)
{
    if (!codec || !codec->supportsFeature(ImageFormatCodec::kFeatureStreaming))
        return nullptr;
    return dynamic_cast<ImageFormatCodecStreamingInterface*>(codec);
}

}  // namespace Pixa
