/*
 * Supplies the plain answers that test codecs, their files and their frames have in common: one
 * format text, one file, no palette, no tiles, no properties. The shorter ways to open a file all
 * end in the two-argument openForRead(), so a codec's opening code sits in one place. Errors go
 * through throwCodecError(), which the row iterators use as well.
 */
#include "tests/support/test_format_codec.h"

#include "imaging/core/codec/format_codec_property_sets.h"
#include "imaging/core/values/exceptions.h"
#include "tests/support/test_paths.h"

#include <utility>

namespace PixaTest {

void throwCodecError(const char* message, int code)
{
    Pixa::throwPixa<Pixa::FormatCodecException>(message, code);
}

TestFormatCodec::TestFormatCodec(std::string name, std::string description)
    : m_name(std::move(name)), m_description(std::move(description))
{
}

TestFormatCodec::~TestFormatCodec() = default;

int TestFormatCodec::getCodecVersion(int& major, int& minor, int& build)
{
    major = 2;
    minor = 0;
    build = 1;
    // The build number goes out twice, as the argument and as the result.
    return build;
}

void TestFormatCodec::getApiVersion(int& major, int& minor)
{
    major = 2;
    minor = 0;
}

bool TestFormatCodec::canCreateFile(const Pixa::FileSpecifier& file)
{
    return canCreateNewFile(file);
}

bool TestFormatCodec::isLateProbe()
{
    return false;
}

bool TestFormatCodec::usesCompanionFiles()
{
    return false;
}

bool TestFormatCodec::isMultispectral()
{
    return false;
}

bool TestFormatCodec::supportsProperty(int, const Pixa::FormatCodecPropertyInterface*)
{
    return false;
}

int TestFormatCodec::numFormatTexts()
{
    return 1;
}

void TestFormatCodec::getFormatText(int, Pixa::StringBuffer& text)
{
    // The index is ignored, as numFormatTexts() promises a single text.
    text = Pixa::AsciiStringBuffer(m_name.c_str());
}

void TestFormatCodec::getFormatDescription(Pixa::StringBuffer& text)
{
    text = Pixa::AsciiStringBuffer(m_description.c_str());
}

void TestFormatCodec::getFormatNotes(Pixa::StringBuffer& text)
{
    text = Pixa::AsciiStringBuffer("Test code; never part of a deliverable.");
}

void TestFormatCodec::getExtraText(Pixa::StringBuffer& text)
{
    text = Pixa::AsciiStringBuffer("");
}

Pixa::ReadImageFileInterface* TestFormatCodec::openForRead(const Pixa::FileSpecifier& file)
{
    return openForRead(file, nullptr);
}

Pixa::ReadImageFileInterface* TestFormatCodec::openForReadFrom(const Pixa::ReadImageFileInterface& open)
{
    // Only the file specifier is taken from the open file; the file is opened anew, and no reading
    // state carries over.
    return openForRead(open.fileSpecifier(), nullptr);
}

void TestFormatCodec::resetCounts()
{
    // Lets a test count from this point, leaving out what earlier reads added.
    m_iteratorsStarted = 0;
    m_rowsRead = 0;
    m_tilesRead = 0;
}

// The codec pointer is given back by formatCodec(), so the codec must still exist whenever that is
// called.
TestReadFile::TestReadFile(TestFormatCodec* codec, const Pixa::FileSpecifier& file) : m_codec(codec), m_file(file) {}

TestReadFile::~TestReadFile() = default;

Pixa::ImageFormatCodec* TestReadFile::formatCodec()
{
    return m_codec;
}

const Pixa::FileSpecifier& TestReadFile::fileSpecifier() const
{
    return m_file;
}

int TestReadFile::numFiles()
{
    return 1;
}

Pixa::FileSpecifier TestReadFile::getFile(int)
{
    return m_file;
}

TestReadFrame::~TestReadFrame() = default;

int TestReadFrame::numPaletteEntries()
{
    return 0;
}

// Leaves the buffer untouched, in keeping with a palette of 0 entries.
void TestReadFrame::getPalette(int, unsigned char*) {}

bool TestReadFrame::isTiled(int&, int&)
{
    // The two size arguments are not written, so they mean nothing to the caller after false.
    return false;
}

Pixa::FormatCodecPropertySetIterator* TestReadFrame::createPropertySetIterator()
{
    // A new object at each call, default-constructed and given none of the frame's data.
    return new Pixa::FormatCodecPropertySetIterator();
}

Pixa::FormatCodecPropertyInterface* TestReadFrame::getProperty(const Pixa::StringBuffer&)
{
    // Null whatever the name, so callers have to test the result before using it.
    return nullptr;
}

Pixa::FormatCodecPropertyInterface* TestReadFrame::getPropertyByKind(int)
{
    return nullptr;
}

}  // namespace PixaTest
