/*
 * Supplies the defaults for streams that leave optional abilities out, along with the two helpers
 * that raise read and write failures. Position calls first ask the matching virtual capability
 * query: a stream denying the ability gets a plain false, while one claiming it without overriding
 * the call gets an exception.
 */
#include "mrsid/kit/compat_stream.h"

#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/message_catalogue.h"

namespace Nimbrel {

CompatStream::~CompatStream() = default;

bool CompatStream::canReopen() const
{
    return false;
}

bool CompatStream::canDuplicate() const
{
    return false;
}

CompatStream::OpenArgument CompatStream::getOpenArgument() const
{
    return 0;
}

const char* CompatStream::getName() const
{
    return "unknown";
}

const char* CompatStream::getMode() const
{
    return "";
}

const char* CompatStream::getProtocol() const
{
    return "unknown";
}

bool CompatStream::flush()
{
    // Success, so that a stream without an override, such as CompatWin32FileStream, does not
    // report a failed flush.
    return true;
}

bool CompatStream::isSeekable() const
{
    return false;
}

bool CompatStream::seek(int32_t, int32_t)
{
    if (!isSeekable())
        return false;
    throw UnimplementedException();
}

bool CompatStream::tell(uint32_t&)
{
    if (!isSeekable())
        return false;
    throw UnimplementedException("nb_stream", 168);
}

bool CompatStream::supports64Bit() const
{
    return false;
}

bool CompatStream::seek64(int64_t, int32_t)
{
    // This quiet false matters to CompatStreamAdapter::tell, which tries tell64 first and falls
    // back to the 32-bit tell.
    if (!supports64Bit())
        return false;
    throw UnimplementedException("nb_stream", 188);
}

bool CompatStream::tell64(int64_t&)
{
    if (!supports64Bit())
        return false;
    throw UnimplementedException("nb_stream", 200);
}

CompatStream* CompatStream::duplicateStream(const char*, OpenArgument)
{
    return nullptr;
}

bool CompatStream::reopenStream(const char*, OpenArgument)
{
    return false;
}

void throwStreamReadFailure()
{
    throw IOException(MessageCatalogue::getText(Status::kCannotReadStream), IOException::kRead);
}

void throwStreamWriteFailure()
{
    throw IOException(MessageCatalogue::getText(Status::kCannotWriteStream), IOException::kWrite);
}

}  // namespace Nimbrel
