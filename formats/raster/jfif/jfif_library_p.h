#pragma once
// The codec's side of libjpeg. libjpeg ends an operation through its error manager's
// error exit, which must not return; ours jumps back out of libjpeg to the call that
// entered it, and that call throws Pixa::FormatCodecException "Corrupt image file" (code
// 8), so no C++ exception crosses libjpeg's own frames. The libjpeg objects are owned by
// classes that destroy them however the work ends. Warnings go to the standard error
// manager's output, standard error.
//
// Compressed bytes come from and go to the file's descriptor or a data stream, in blocks.

#include "formats/framework/file_handle.h"
#include "imaging/core/codec/format_codec.h"

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <memory>

namespace PixaFormats {

[[noreturn]] void throwCorruptJpeg();

// libjpeg's standard error manager with the jump back out.
struct JfifErrorManager {
    jpeg_error_mgr standard;
    jmp_buf exit;
};

// Runs call (which may only call libjpeg and must hold nothing that needs destroying) and
// throws the codec's exception when libjpeg ends it with an error.
template <class Call>
void guardedJpegCall(JfifErrorManager& errors, Call&& call)
{
    if (setjmp(errors.exit))
        throwCorruptJpeg();
    call();
}

// Where compressed bytes come from or go: a file from its start (positioned reads and
// writes), or a data stream from where it stands.
struct JfifByteChannel {
    const FileHandle* file = nullptr;
    Pixa::DataStreamInterface* stream = nullptr;
};

// A decompressor reading a channel, destroyed with the object.
class JfifDecompressor {
public:
    explicit JfifDecompressor(const JfifByteChannel& channel);
    ~JfifDecompressor();
    JfifDecompressor(const JfifDecompressor&) = delete;
    JfifDecompressor& operator=(const JfifDecompressor&) = delete;

    jpeg_decompress_struct& info() { return m_info; }
    // Saves the comments and reads the header; throws the codec's exception when libjpeg
    // refuses it.
    void readHeader();
    template <class Call>
    void guarded(Call&& call)
    {
        guardedJpegCall(m_errors, std::forward<Call>(call));
    }

private:
    JfifErrorManager m_errors;
    jpeg_decompress_struct m_info;
};

// A compressor writing to a channel, destroyed with the object.
class JfifCompressor {
public:
    explicit JfifCompressor(const JfifByteChannel& channel);
    ~JfifCompressor();
    JfifCompressor(const JfifCompressor&) = delete;
    JfifCompressor& operator=(const JfifCompressor&) = delete;

    jpeg_compress_struct& info() { return m_info; }
    template <class Call>
    void guarded(Call&& call)
    {
        guardedJpegCall(m_errors, std::forward<Call>(call));
    }

private:
    JfifErrorManager m_errors;
    jpeg_compress_struct m_info;
};

}  // namespace PixaFormats
