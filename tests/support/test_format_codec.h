#pragma once
// What the test codecs share: the answers every format codec gives the same way here
// (versions, texts, no properties, no companion files), a frame base without palette or
// properties, and the codes of the exceptions they throw.

#include "imaging/core/codec/format_codec.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace PixaTest {

// Codes of the Pixa::FormatCodecException the test codecs throw; the first four carry
// the codec library's own messages for the same faults.
enum TestCodecError : int {
    kNullParameter = 0,                 // "NULL parameter", "Invalid Frame Attributes"
    kRequiredPropertiesNotSet = 1,      // "Required Properties Not Set"
    kInvalidRowIteratorDimensions = 2,  // "Invalid RowIterator dimensions"
    kRowIteratorMismatch = 3,           // "RowIterator-Set Parameters mismatch"
    kNoOutput = 4,                      // the writer is bound to no file or stream
    kReadFailed = 6,                    // the file could not be read or decoded
    kWriteFailed = 7,                   // the output refused bytes
    kBadRowRequest = 8,                 // a row outside the iteration or a short buffer
};

[[noreturn]] void throwCodecError(const char* message, int code);

class TestFormatCodec : public Pixa::ImageFormatCodec {
public:
    ~TestFormatCodec() override;

    // Version 2.0, build 1.
    int getCodecVersion(int& major, int& minor, int& build) override;
    void getApiVersion(int& major, int& minor) override;
    bool canCreateFile(const Pixa::FileSpecifier& file) override;
    bool isLateProbe() override;
    bool usesCompanionFiles() override;
    bool isMultispectral() override;
    bool supportsProperty(int propertyId, const Pixa::FormatCodecPropertyInterface* property) override;
    int numFormatTexts() override;
    void getFormatText(int index, Pixa::StringBuffer& text) override;
    void getFormatDescription(Pixa::StringBuffer& text) override;
    void getFormatNotes(Pixa::StringBuffer& text) override;
    void getExtraText(Pixa::StringBuffer& text) override;
    using Pixa::ImageFormatCodec::openForRead;
    Pixa::ReadImageFileInterface* openForRead(const Pixa::FileSpecifier& file) override;
    Pixa::ReadImageFileInterface* openForReadFrom(const Pixa::ReadImageFileInterface& open) override;

    // Counts of the decoding work, for tests of how often the library goes to the file:
    // row iterations started, rows delivered, tiles read directly.
    int iteratorsStarted() const { return m_iteratorsStarted; }
    int64_t rowsRead() const { return m_rowsRead; }
    int tilesRead() const { return m_tilesRead; }
    void resetCounts();
    void countStart() { ++m_iteratorsStarted; }
    void countRow() { ++m_rowsRead; }
    void countTile() { ++m_tilesRead; }

protected:
    TestFormatCodec(std::string name, std::string description);

private:
    std::string m_name;
    std::string m_description;
    std::atomic<int> m_iteratorsStarted{0};
    std::atomic<int64_t> m_rowsRead{0};
    std::atomic<int> m_tilesRead{0};
};

// A reader of one file (or stream); the codecs add its frames.
class TestReadFile : public Pixa::ReadImageFileInterface {
public:
    ~TestReadFile() override;

    Pixa::ImageFormatCodec* formatCodec() override;
    const Pixa::FileSpecifier& fileSpecifier() const override;
    int numFiles() override;
    Pixa::FileSpecifier getFile(int index) override;

protected:
    TestReadFile(TestFormatCodec* codec, const Pixa::FileSpecifier& file);

    TestFormatCodec* m_codec;
    Pixa::FileSpecifier m_file;
};

// A frame without palette, tiles or properties; the codecs add pixels and layout.
class TestReadFrame : public Pixa::ReadImageFileFrameInterface {
public:
    ~TestReadFrame() override;

    int numPaletteEntries() override;
    void getPalette(int count, unsigned char* rgb) override;
    bool isTiled(int& tileHeight, int& tileWidth) override;
    // An empty list.
    Pixa::FormatCodecPropertySetIterator* createPropertySetIterator() override;
    Pixa::FormatCodecPropertyInterface* getProperty(const Pixa::StringBuffer& name) override;
    Pixa::FormatCodecPropertyInterface* getPropertyByKind(int propertyId) override;
};

}  // namespace PixaTest
