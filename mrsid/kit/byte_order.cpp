/*
 * Throws IOException for failed stream transfers; a null context is treated like an empty one.
 */
#include "mrsid/kit/byte_order.h"

#include "mrsid/kit/exceptions.h"

namespace Nimbrel {

void throwReadFailure(const char* context)
{
    if (context && *context)
        throw IOException(context, IOException::kRead);
    throw IOException();
}

void throwWriteFailure()
{
    throw IOException();
}

}  // namespace Nimbrel
