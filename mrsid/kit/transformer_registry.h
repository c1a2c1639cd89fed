#pragma once
// The process-wide registry of transformer factories, one per pair of colour spaces
// keyed "source.to.destination", with a fallback factory for equal colour spaces and for
// YIQ or YIQK luma to Grayscale. Registration and lookups may run on different threads:
// a lookup never sees a factory that a registration is freeing.

#include "mrsid/kit/pixel_transformer.h"

#include <string>

namespace Nimbrel {

class TransformerFactory {
public:
    TransformerFactory();
    TransformerFactory(const TransformerFactory&) = delete;
    TransformerFactory& operator=(const TransformerFactory&) = delete;
    virtual ~TransformerFactory();

    // A new, unconfigured transformer that the caller owns, or null when the sample
    // types have none.
    virtual PixelTransformer* create(const PixelProperties& destination,
                                     const PixelProperties& source) = 0;
    virtual int32_t getDestinationCode() const = 0;
    virtual int32_t getSourceCode() const = 0;

    // Factories alive in the process, whoever holds them.
    static int32_t liveCount();
};

class TransformerRegistry {
public:
    // The eleven factories of the kit; each call replaces those of the previous one.
    static void registerDefaults();
    // Takes the factory; one stored under the same key before is freed.
    static void registerFactory(TransformerFactory* factory);
    // Takes the factory; the one installed before is freed.
    static void setAnyToAnyFactory(TransformerFactory* factory);
    // A new transformer that the caller owns, or null when none converts the pair.
    static PixelTransformer* findTransformer(const PixelProperties& destination,
                                             const PixelProperties& source);
    // Frees every factory; lookups find nothing until the next registration.
    static void clear();

    // "source.to.destination" from the two colour spaces or codes, destination first.
    static std::string makeKey(const ColorSpace& destination, const ColorSpace& source);
    static std::string makeKey(int32_t destinationCode, int32_t sourceCode);
};

}  // namespace Nimbrel
