#pragma once
// The library's exceptions. They are allocated with new and thrown as pointers; whoever
// catches one owns it (see PixaExceptionPtr and catchPixa below).

#include "imaging/core/values/string_buffer.h"

#include <memory>
#include <utility>

namespace Pixa {

class TEV_IMAGING_API PIXAException {
public:
    PIXAException();
    explicit PIXAException(const StringBuffer& message);
    PIXAException(const PIXAException& other);

    virtual ~PIXAException();
    virtual const StringBuffer& getMessage() const;

private:
    StringBuffer m_message;
};

// The common shape of every concrete exception: a message and an integer code.
class TEV_IMAGING_API PIXACodedException : public PIXAException {
public:
    PIXACodedException(const StringBuffer& message, int error);
    PIXACodedException(const PIXACodedException& other);
    ~PIXACodedException() override;

    virtual int getError() const;

private:
    int32_t m_error;
};

#define PIXA_DECLARE_EXCEPTION(Name)                                        \
    class TEV_IMAGING_API Name : public PIXACodedException {                \
    public:                                                                 \
        Name(const StringBuffer& message, int error);                       \
        Name(const Name& other);                                            \
        ~Name() override;                                                   \
    }

PIXA_DECLARE_EXCEPTION(PIXASettingsException);
PIXA_DECLARE_EXCEPTION(SystemException);
PIXA_DECLARE_EXCEPTION(FileIOException);
PIXA_DECLARE_EXCEPTION(TemporaryFilePagingSystemException);
PIXA_DECLARE_EXCEPTION(ImageConstructionException);
PIXA_DECLARE_EXCEPTION(ImageException);
PIXA_DECLARE_EXCEPTION(ImageContextException);
PIXA_DECLARE_EXCEPTION(ImageFilterException);
PIXA_DECLARE_EXCEPTION(RgbPaletteModelException);
PIXA_DECLARE_EXCEPTION(FileDescriptorException);
PIXA_DECLARE_EXCEPTION(FormatCodecException);

#undef PIXA_DECLARE_EXCEPTION

// Throws a new exception of class E with an ASCII message and a code.
template <class E>
[[noreturn]] void throwPixa(const char* message, int error)
{
    throw new E(AsciiStringBuffer(message), error);
}

using PixaExceptionPtr = std::unique_ptr<PIXAException>;

// The code of a caught exception; -1 for the bare base class.
inline int errorOf(const PIXAException& e)
{
    const auto* coded = dynamic_cast<const PIXACodedException*>(&e);
    return coded ? coded->getError() : -1;
}

// Runs f and hands back, owned, the library exception it threw (null when none).
template <class F>
PixaExceptionPtr catchPixa(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (PIXAException* e) {
        return PixaExceptionPtr(e);
    }
    return nullptr;
}

}  // namespace Pixa
