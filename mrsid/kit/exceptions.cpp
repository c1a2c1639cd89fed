/*
 * Builds the message texts of the kit's exceptions and manages the memory behind them.
 * Constructors that know a status code look up its catalogue text, join or format a detail into it
 * where one is given, and pass the result to the Exception base, which stores a private copy.
 * Exhausted memory is handled differently: that class points straight at the catalogue text. The
 * flag m_ownsMessage records which of the two happened, and copying, replacing and destroying a
 * message depend on it.
 */
#include "mrsid/kit/exceptions.h"

#include "mrsid/kit/file_specification.h"
#include "mrsid/kit/message_catalogue.h"
#include "mrsid/kit/string_conversions.h"

#include <cstring>

namespace Nimbrel {
namespace {

const char* statusText(uint32_t status)
{
    return MessageCatalogue::getText(status);
}

// Building a std::string from null, or passing null for %s, is undefined, so null becomes an empty
// text first.
const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// The catalogue text, a blank, then the added text.
std::string withDetail(uint32_t status, const char* detail)
{
    return std::string(orEmpty(statusText(status))) + ' ' + orEmpty(detail);
}

// kNone and unknown values give an empty text, so the messages built from it keep their blanks
// with nothing between them.
const char* kindText(int32_t kind)
{
    switch (kind) {
    case IOException::kRead:
        return statusText(Status::kCannotReadFile);
    case IOException::kWrite:
        return statusText(Status::kCannotWriteFile);
    case IOException::kOpen:
        return statusText(Status::kCannotOpenFile);
    case IOException::kClose:
        return statusText(Status::kCannotCloseFile);
    case IOException::kFind:
        return statusText(Status::kCannotFindFile);
    default:
        return "";
    }
}

}  // namespace

Exception::Exception(const char* message)
{
    setMessage(message);
}

Exception::Exception(const std::string& message)
{
    setMessage(message.c_str());
}

Exception::Exception(uint32_t status)
{
    setMessage(statusText(status));
}

Exception::Exception(const Exception& other)
{
    *this = other;
}

Exception& Exception::operator=(const Exception& other)
{
    if (this == &other)
        return *this;
    // An owned text is copied, since each object deletes its own. A text that is not owned is
    // shared by pointer, so that copying it allocates nothing. Null goes through setMessage and
    // leaves no message.
    if (other.m_ownsMessage || !other.m_message)
        setMessage(other.m_message);
    else
        referToStaticMessage(other.m_message);
    return *this;
}

Exception::~Exception()
{
    release();
}

void Exception::setMessage(const char* message)
{
    // The copy comes before the release: message may point into the current text, and if new
    // throws, the old message is still in place.
    char* copy = nullptr;
    if (message) {
        const std::size_t size = std::strlen(message) + 1;
        copy = new char[size];
        std::memcpy(copy, message, size);
    }
    release();
    m_message = copy;
    m_ownsMessage = copy != nullptr;
}

// Only the pointer is kept, so the text must outlive this exception and its copies. The const_cast
// just fits the member's type.
void Exception::referToStaticMessage(const char* message)
{
    release();
    m_message = const_cast<char*>(message);
    m_ownsMessage = false;
}

void Exception::release()
{
    if (m_ownsMessage)
        delete[] m_message;
    m_message = nullptr;
    m_ownsMessage = false;
}

NullPointerException::NullPointerException() : Exception(Status::kNullPointer) {}

Interrupt::Interrupt() : Exception(Status::kInterrupt) {}

OutOfMemoryException::OutOfMemoryException()
{
    referToStaticMessage(statusText(Status::kOutOfMemory));
}

// Starts from the default base instead of copying it, then attaches the same pointer, so this
// constructor allocates nothing.
OutOfMemoryException::OutOfMemoryException(const OutOfMemoryException& other) : Exception()
{
    referToStaticMessage(other.getMessage());
}

OutOfMemoryException& OutOfMemoryException::operator=(const OutOfMemoryException& other)
{
    referToStaticMessage(other.getMessage());
    return *this;
}

InvalidArgumentException::InvalidArgumentException() : Exception(Status::kInvalidArgument) {}

// The catalogue text is the format string here, so its placeholders have to match the arguments
// passed.
InvalidArgumentException::InvalidArgumentException(const char* detail)
    : Exception(formatText(statusText(Status::kInvalidArgumentDetail), orEmpty(detail)))
{
}

UnimplementedException::UnimplementedException() : Exception(Status::kUnimplemented) {}

UnimplementedException::UnimplementedException(const char* detail)
    : Exception(formatText(statusText(Status::kUnimplementedDetail), orEmpty(detail)))
{
}

UnimplementedException::UnimplementedException(const char* sourceFile, int line)
    : Exception(formatText(statusText(Status::kUnimplementedAt), orEmpty(sourceFile), line))
{
}

UnsupportedFeatureException::UnsupportedFeatureException()
    : Exception(Status::kUnsupportedFeature)
{
}

UnsupportedFeatureException::UnsupportedFeatureException(const char* detail)
    : Exception(formatText(statusText(Status::kUnsupportedFeatureDetail), orEmpty(detail)))
{
}

IOException::IOException() : Exception(Status::kIOProblem) {}

// The base is initialised before m_kind, so the text has to be built from the parameter, not from
// the member.
IOException::IOException(int32_t kind)
    : Exception(withDetail(Status::kIOProblem, kindText(kind))), m_kind(kind)
{
}

IOException::IOException(const FileSpecification& file, int32_t kind)
    : Exception(withDetail(Status::kIOProblem, kindText(kind)) + ' ' + file.getPath()), m_kind(kind)
{
}

IOException::IOException(const char* detail, int32_t kind)
    : Exception(std::string(kindText(kind)) + ' ' + orEmpty(detail)), m_kind(kind)
{
}

DataFormatException::DataFormatException() : Exception(Status::kInvalidDataFormat) {}

DataFormatException::DataFormatException(const char* detail)
    : Exception(withDetail(Status::kInvalidDataFormat, detail))
{
}

// Null and empty differ: null gives the bare status text, an empty detail gives it with a trailing
// blank. The derived classes pass null from their default constructors and orEmpty(detail) from
// the others.
DataFormatException::DataFormatException(uint32_t status, const char* detail)
    : Exception(detail ? withDetail(status, detail) : std::string(statusText(status)))
{
}

UnsupportedVersionException::UnsupportedVersionException()
    : DataFormatException(Status::kUnsupportedVersion, nullptr)
{
}

UnsupportedVersionException::UnsupportedVersionException(const char* detail)
    : DataFormatException(Status::kUnsupportedVersion, orEmpty(detail))
{
}

UnsupportedImageFormatException::UnsupportedImageFormatException()
    : DataFormatException(Status::kUnsupportedImageFormat, nullptr)
{
}

UnsupportedImageFormatException::UnsupportedImageFormatException(const char* detail)
    : DataFormatException(Status::kUnsupportedImageFormat, orEmpty(detail))
{
}

InvalidImageDataException::InvalidImageDataException()
    : DataFormatException(Status::kInvalidImageData, nullptr)
{
}

InvalidImageDataException::InvalidImageDataException(const char* detail)
    : DataFormatException(Status::kInvalidImageData, orEmpty(detail))
{
}

GeometryException::GeometryException(const std::string& message) : Exception(message) {}

}  // namespace Nimbrel
