#pragma once
// The engine's reader plug-in interface: a file analyzer recognises files and makes
// readers; a reader serves one image as tiles and answers its attributes under TIFF tag
// numbers. The engine's own TIFF and PNG readers implement it as plug-ins do; plug-ins are
// modules exporting moduleIdentify and newQrFileAnalyzer (extern "C").
//
// The analyzer and reader bases are whole in this header, so that a plug-in needs nothing
// of the engine's library to derive from them; of the file object a plug-in only calls
// the virtual operations. The engine releases analyzers and readers through their
// virtual destructors.
#include <cstdint>

#include "host/base/export.h"

// The engine's file object handed to analyzers and readers. The file is opened at the
// first read or size query and stays open as long as the object lives: what is read of
// it, and its size, are of that one file even when another takes its name meanwhile.
class QR80_API QrFileObject {
public:
    explicit QrFileObject(const char* path);
    QrFileObject(const QrFileObject&) = delete;
    QrFileObject& operator=(const QrFileObject&) = delete;
    virtual ~QrFileObject();                                                        // 1
    virtual std::int32_t reserved2();                                               // 2
    virtual std::int32_t reserved3();                                               // 3
    virtual std::int32_t reserved4();                                               // 4
    virtual std::int32_t reserved5();                                               // 5
    virtual std::int32_t reserved6();                                               // 6
    virtual std::int32_t reserved7();                                               // 7
    // Reads length bytes at the offset; answers the bytes read.
    virtual std::int32_t read(std::int64_t offset, void* buffer, std::int32_t length);  // 8
    virtual std::int32_t reserved9();                                               // 9
    virtual std::int32_t reserved10();                                              // 10
    virtual std::int32_t reserved11();                                              // 11
    // The file's size in bytes, -1 when unknown.
    virtual std::int64_t fileSize();                                                // 12
    virtual std::int32_t reserved13();                                              // 13
    virtual std::int32_t reserved14();                                              // 14
    virtual std::int32_t reserved15();                                              // 15
    virtual std::int32_t reserved16();                                              // 16
    virtual const char* path();                                                     // 17

    // The open file's descriptor (the object keeps it), opened when it is not yet; -1 when
    // the path names no regular file that can be opened.
    int descriptor();

private:
    char* path_;
    int fd_ = -1;
};

class QrFileReader;

class QrFileAnalyzer {
public:
    virtual ~QrFileAnalyzer() = default;                                     // 1
    // 2 when the file is the analyzer's, 0 otherwise.
    virtual std::int32_t identifyFile(QrFileObject* file, std::int32_t flags) = 0;  // 2
    virtual QrFileReader* createReader(QrFileObject* file) = 0;              // 3
    virtual std::int32_t reserved4(std::int32_t) { return 0; }               // 4
    virtual const char* getTypeName() = 0;                                   // 5
    virtual std::int32_t reserved6() { return 0; }                           // 6
    virtual const char* getReaderName() = 0;                                 // 7
    virtual const char* const* getExtensions() = 0;                          // 8
    virtual const char* getNotice() = 0;                                     // 9
    virtual std::int32_t supportsCode(std::int32_t, std::int32_t) { return 0; }  // 10
    virtual std::int32_t reserved11(std::int32_t, std::int32_t) { return 0; }  // 11
    virtual std::int32_t reserved12(std::int32_t, std::int32_t) { return 0; }  // 12
    virtual std::int32_t reserved13(std::int32_t) { return 0; }              // 13
    virtual std::int32_t reserved14(std::int32_t) { return 0; }              // 14
};

struct QrPair {
    std::int32_t first = 0, second = 0;
};

// Attributes answered by getAttribute: 256 width, 257 height, 258 bits per sample,
// 259 compression text (its address; the engine reads only "UNCOMPRESSED"), 262
// photometric, 274 orientation, 277 samples per pixel, 279 tile byte counts (the address
// of 32-bit counts, one a tile in grid order; the engine's tile buffer holds the largest),
// 282/283 resolution (pixels per unit times 1000), 296 resolution unit, 320 palette (the
// address of CsRgb8 entries) with 16890 its entry count, 322/323 tile width and height,
// 338 extra samples (0: none, pixels of 4 samples are RGB), 16891/16892 the file's own
// bits per sample and samples per pixel where the reader delivers others. The value
// points to a 32-bit int, or to a pointer for the address tags.
class QrFileReader {
public:
    virtual ~QrFileReader() = default;                                     // 1
    virtual std::int32_t open(std::int32_t image) = 0;                    // 2
    virtual void reserved3() {}                                            // 3
    // Slots 8 and 12 of the file object.
    virtual std::int32_t read(std::int64_t offset, void* buffer, std::int32_t length)  // 4
    {
        return file_->read(offset, buffer, length);
    }
    virtual std::int64_t fileSize() { return file_->fileSize(); }         // 5
    virtual std::int32_t reserved6() { return 0; }                         // 6
    virtual std::int32_t reserved7() { return 0; }                         // 7
    virtual std::int32_t reserved8(std::int32_t) { return 0; }             // 8
    virtual std::int32_t reserved9(std::int32_t, std::int32_t) { return 0; }  // 9
    // Fills the tile (tile width x height pixels, rows of the tile width's bytes) in row
    // order of the tile grid; 1 on success.
    virtual std::int32_t readTile(std::uint32_t tile, void* buffer) = 0;  // 10
    virtual std::int32_t getAttribute(std::int32_t tag, void* value) = 0;  // 11
    virtual std::int32_t reserved12(std::int32_t, std::int32_t) { return 0; }  // 12
    virtual std::int32_t reserved13(std::int32_t, std::int32_t, std::int32_t) { return 0; }  // 13
    // Tag 256 with a width chooses the resolution of a reader that keeps several: the
    // coarsest at least that wide, -1 the full one. 1 when the tag was taken.
    virtual std::int32_t setAttribute(std::int32_t, void*) { return 0; }  // 14
    virtual std::int32_t reserved15(std::int32_t) { return 0; }            // 15
    virtual QrPair reserved16() { return {}; }                             // 16

protected:
    explicit QrFileReader(QrFileObject* file) : file_(file) {}
    QrFileObject* file_;
};

// The exports of a plug-in module: moduleIdentify names the module's services by index
// (null past the last), newQrFileAnalyzer makes its analyzer (null when it cannot).
using QrModuleIdentifyFn = const char* (*)(std::int32_t index);
using QrNewFileAnalyzerFn = QrFileAnalyzer* (*)();

namespace qr80 {
// The built-in analyzers, made on first use and kept for the process.
QR80_API QrFileAnalyzer* tiffAnalyzer();
QR80_API QrFileAnalyzer* pngAnalyzer();
}  // namespace qr80
