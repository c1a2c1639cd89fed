#include "mrsid/reader_plugin/sid_file_reader.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/sid_stream_image.h"
#include "mrsid/kit/transformer_registry.h"

#include <exception>
#include <new>

namespace {

const char* const kExtensions[] = {"sid", nullptr};

}  // namespace

SidFileAnalyzer::SidFileAnalyzer() = default;

SidFileAnalyzer::~SidFileAnalyzer() = default;

std::int32_t SidFileAnalyzer::identifyFile(QrFileObject* file, std::int32_t)
{
    if (!file || !file->path())
        return 0;
    // Opening reads the header and makes the generation's reader: whatever the kit can
    // open is a file this plug-in serves. A damaged file must not take the engine down,
    // so every failure of the kit, an allocation's included, answers "not mine".
    try {
        Nimbrel::SidFileImage image(Nimbrel::FileSpecification(file->path()), 0);
        return 2;
    } catch (const Nimbrel::Exception&) {
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

QrFileReader* SidFileAnalyzer::createReader(QrFileObject* file)
{
    if (!file || !file->path())
        return nullptr;
    std::unique_ptr<SidFileReader> reader(new (std::nothrow) SidFileReader(file));
    if (!reader)
        return nullptr;
    // The registry is locked, so registering again while other readers convert pixels is
    // safe; it installs the same factories every time.
    try {
        Nimbrel::TransformerRegistry::registerDefaults();
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!reader->attach())
        return nullptr;
    return reader.release();
}

const char* SidFileAnalyzer::getTypeName()
{
    return "SID";
}

const char* SidFileAnalyzer::getReaderName()
{
    return "Mr. SID Reader";
}

const char* const* SidFileAnalyzer::getExtensions()
{
    return kExtensions;
}

const char* SidFileAnalyzer::getNotice()
{
    return "MrSID generation 2 and 3 images, read by the Vexi MrSID kit.";
}

std::int32_t SidFileAnalyzer::supportsCode(std::int32_t code, std::int32_t)
{
    return code == 16893 || code == 16903 ? 1 : 0;
}
