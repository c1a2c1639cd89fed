/*
 * Implements the exception family: a base that carries a message, a coded layer that adds an
 * integer error, and a set of named types that differ only in their class. Handlers can therefore
 * catch one named type, the coded layer or the base.
 */
#include "imaging/core/values/exceptions.h"

namespace Pixa {

PIXAException::PIXAException() = default;
PIXAException::PIXAException(const StringBuffer& message) : m_message(message) {}
PIXAException::PIXAException(const PIXAException& other) = default;
PIXAException::~PIXAException() = default;

// The reference points into the exception, so copy the message if it must outlive the handler.
const StringBuffer& PIXAException::getMessage() const
{
    return m_message;
}

PIXACodedException::PIXACodedException(const StringBuffer& message, int error)
    : PIXAException(message), m_error(error)
{
}
PIXACodedException::PIXACodedException(const PIXACodedException& other) = default;
PIXACodedException::~PIXACodedException() = default;

int PIXACodedException::getError() const
{
    return m_error;
}

// The class named here must derive from PIXACodedException and declare these three members. The
// expansion ends in its own semicolon, so the uses below have none.
#define PIXA_DEFINE_EXCEPTION(Name)                                                        \
    Name::Name(const StringBuffer& message, int error) : PIXACodedException(message, error) {} \
    Name::Name(const Name& other) = default;                                                \
    Name::~Name() = default;

PIXA_DEFINE_EXCEPTION(PIXASettingsException)
PIXA_DEFINE_EXCEPTION(SystemException)
PIXA_DEFINE_EXCEPTION(FileIOException)
PIXA_DEFINE_EXCEPTION(TemporaryFilePagingSystemException)
PIXA_DEFINE_EXCEPTION(ImageConstructionException)
PIXA_DEFINE_EXCEPTION(ImageException)
PIXA_DEFINE_EXCEPTION(ImageContextException)
PIXA_DEFINE_EXCEPTION(ImageFilterException)
PIXA_DEFINE_EXCEPTION(RgbPaletteModelException)
PIXA_DEFINE_EXCEPTION(FileDescriptorException)
PIXA_DEFINE_EXCEPTION(FormatCodecException)

}  // namespace Pixa
