/*
 * Finds, by the codes of two colour spaces, the factory that makes a pixel transformer, and
 * converts single pixels with the result. One state object holds the pair factories in a map and
 * the fallback in a slot of its own; registration fills both and clear empties them. A lookup
 * reads the codes from the two sets of pixel properties, and the factory it finds then picks the
 * transformer class by sample type. While nothing is registered, lookups return null and a pixel
 * conversion throws.
 */
#include "mrsid/kit/transformer_registry.h"

#include "mrsid/kit/colour_transformers.h"
#include "mrsid/kit/exceptions.h"
#include "mrsid/kit/string_conversions.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Nimbrel {
namespace {

// Atomic because factories are built before the registry lock is taken, so that lock does not
// guard the count.
std::atomic<int32_t> g_liveFactories{0};

// Every factory of the kit: only 8-bit destinations, and the class by the source's
// sample type.
template <int32_t SourceCode, int32_t DestinationCode, template <typename> class Transformer>
class PairFactory final : public TransformerFactory {
public:
    PixelTransformer* create(const PixelProperties& destination,
                             const PixelProperties& source) override
    {
        return createTransformer(destination, source);
    }
    int32_t getDestinationCode() const override { return DestinationCode; }
    int32_t getSourceCode() const override { return SourceCode; }

    virtual PixelTransformer* createTransformer(const PixelProperties& destination,
                                                const PixelProperties& source)
    {
        if (destination.getDataType() != kUint8)
            return nullptr;
        switch (source.getDataType()) {
        case kUint8:
            return new Transformer<uint8_t>;
        case kUint16:
            return new Transformer<uint16_t>;
        case kFloat32:
            return new Transformer<float>;
        default:
            return nullptr;
        }
    }
};

using CmykToRgbFactory = PairFactory<kCMYK, kRGB, CmykToRgbTransformer>;
using CmykToRgbkFactory = PairFactory<kCMYK, kRGBK, CmykToRgbkTransformer>;
using RgbToCmykFactory = PairFactory<kRGB, kCMYK, RgbToCmykTransformer>;
using RgbToGrayscaleFactory = PairFactory<kRGB, kGrayscale, RgbToGrayscaleTransformer>;
using YiqToRgbFactory = PairFactory<kYIQ, kRGB, YiqToRgbTransformer>;
using RgbToYiqFactory = PairFactory<kRGB, kYIQ, RgbToYiqTransformer>;
using CmykToYiqkFactory = PairFactory<kCMYK, kYIQK, CmykToYiqkTransformer>;
using YiqkToCmykFactory = PairFactory<kYIQK, kCMYK, YiqkToCmykTransformer>;
using YiqkToRgbFactory = PairFactory<kYIQK, kRGB, YiqkToRgbTransformer>;
using GrayscaleToRgbFactory = PairFactory<kGrayscale, kRGB, GrayscaleToRgbTransformer>;
using AnyToAnyFactory = PairFactory<-1, -1, AnyToAnyTransformer>;

// The plug-in registers at every reader creation while other readers may be converting
// pixels, so the state is guarded: lookups share the lock, registrations take it alone,
// and a lookup keeps it while its factory creates the transformer.
struct RegistryState {
    std::shared_mutex lock;
    // Null before the first registration and after clear, so a lookup tests the pointer before it
    // searches.
    std::unique_ptr<std::map<std::string, std::unique_ptr<TransformerFactory>>> factories;
    std::unique_ptr<TransformerFactory> anyToAny;

    // The caller holds the lock exclusively, here and in store, since both change the map.
    void ensureMap()
    {
        if (!factories)
            factories = std::make_unique<std::map<std::string, std::unique_ptr<TransformerFactory>>>();
    }
    void store(std::unique_ptr<TransformerFactory> factory)
    {
        ensureMap();
        // Made before the factory is moved into the map, because the key comes from the factory's
        // own codes. Assigning over an existing entry destroys the factory it held, still under
        // the exclusive lock.
        const std::string key =
            TransformerRegistry::makeKey(factory->getDestinationCode(), factory->getSourceCode());
        (*factories)[key] = std::move(factory);
    }
};

RegistryState& state()
{
    // A local static is built on the first call, and once even if several threads arrive together,
    // so registration does not depend on the order in which source files are initialised.
    static RegistryState registry;
    return registry;
}

}  // namespace

TransformerFactory::TransformerFactory()
{
    ++g_liveFactories;
}

TransformerFactory::~TransformerFactory()
{
    --g_liveFactories;
}

// The number is a snapshot: another thread may create or free a factory before the caller uses it.
int32_t TransformerFactory::liveCount()
{
    return g_liveFactories.load();
}

// Arguments and text run in opposite orders: makeKey(1, 2) gives 2.to.1. The separator keeps the
// codes apart; without it, 1 and 12 would read the same as 11 and 2.
std::string TransformerRegistry::makeKey(int32_t destinationCode, int32_t sourceCode)
{
    return std::to_string(sourceCode) + ".to." + std::to_string(destinationCode);
}

std::string TransformerRegistry::makeKey(const ColorSpace& destination, const ColorSpace& source)
{
    return makeKey(destination.getCode(), source.getCode());
}

// Replaces the ten pair keys and the fallback. A factory registered for a different pair stays,
// while one registered earlier for one of these pairs is freed.
void TransformerRegistry::registerDefaults()
{
    // Built before the lock is taken, in the kit's order; a failed allocation leaves
    // the registry as it was.
    std::unique_ptr<TransformerFactory> pairs[] = {
        std::make_unique<CmykToRgbFactory>(),      std::make_unique<CmykToRgbkFactory>(),
        std::make_unique<RgbToCmykFactory>(),      std::make_unique<RgbToGrayscaleFactory>(),
        std::make_unique<YiqToRgbFactory>(),       std::make_unique<RgbToYiqFactory>(),
        std::make_unique<CmykToYiqkFactory>(),     std::make_unique<YiqkToCmykFactory>(),
        std::make_unique<YiqkToRgbFactory>(),      std::make_unique<GrayscaleToRgbFactory>(),
    };
    auto anyToAny = std::make_unique<AnyToAnyFactory>();
    RegistryState& registry = state();
    std::unique_lock guard(registry.lock);
    for (auto& factory : pairs)
        registry.store(std::move(factory));
    registry.anyToAny = std::move(anyToAny);
}

void TransformerRegistry::registerFactory(TransformerFactory* factory)
{
    // Owned from the first statement, so that the factory is freed if locking or storing throws.
    std::unique_ptr<TransformerFactory> owned(factory);
    // Null leaves the registry unchanged; store could not read the codes for the key from it.
    if (!owned)
        return;
    RegistryState& registry = state();
    std::unique_lock guard(registry.lock);
    registry.store(std::move(owned));
}

// Unlike registerFactory, this accepts null, which removes the fallback. The factory's codes are
// not read, so they need not match any colour space.
void TransformerRegistry::setAnyToAnyFactory(TransformerFactory* factory)
{
    std::unique_ptr<TransformerFactory> owned(factory);
    RegistryState& registry = state();
    std::unique_lock guard(registry.lock);
    registry.anyToAny = std::move(owned);
}

PixelTransformer* TransformerRegistry::findTransformer(const PixelProperties& destination,
                                                       const PixelProperties& source)
{
    const int32_t to = destination.getColorSpace().getCode();
    const int32_t from = source.getColorSpace().getCode();
    const std::string key = makeKey(to, from);
    RegistryState& registry = state();
    // Because the lock is held until create returns, a factory's create must not register or
    // clear: the exclusive lock would wait for this shared one.
    std::shared_lock guard(registry.lock);
    if (registry.factories) {
        const auto found = registry.factories->find(key);
        // An exact pair wins over the fallback, even when its factory returns null for the sample
        // types.
        if (found != registry.factories->end())
            return found->second->create(destination, source);
    }
    // The default pairs all join two different spaces, so RGB to RGB from 16 to 8 bits comes here
    // unless a factory was registered for it. The reverse of the luma case, Grayscale to YIQ, does
    // not qualify and yields null.
    const bool fallback = to == from || (to == kGrayscale && (from == kYIQ || from == kYIQK));
    if (fallback && registry.anyToAny)
        return registry.anyToAny->create(destination, source);
    return nullptr;
}

// The exclusive lock waits for lookups still inside a create. Transformers already handed out stay
// with their owners.
void TransformerRegistry::clear()
{
    RegistryState& registry = state();
    std::unique_lock guard(registry.lock);
    registry.anyToAny.reset();
    registry.factories.reset();
}

// Treats each pixel as an image of one by one and runs a transformer made for this call alone.
Pixel& Pixel::convertTo(Pixel& destination) const
{
    if (!destination.getSamples())
        destination.setSamples(nullptr);
    std::unique_ptr<PixelTransformer> transformer(
        TransformerRegistry::findTransformer(destination.getProperties(), m_properties));
    // Covers both a pair without a factory and sample types that its factory refuses. The message
    // gets the source name first, then the destination.
    if (!transformer)
        throw Exception(formatText(MessageCatalogue::getText(TransformStatus::kCannotFindTransformer),
                                   m_properties.getColorSpace().getName(),
                                   destination.getProperties().getColorSpace().getName()));
    const PixelProperties& to = destination.getProperties();
    // With one pixel in the row, the row takes the size of that pixel: three samples of 1 byte
    // give 3 bytes.
    transformer->setDestination(destination.getSamples(), Dimensions(1, 1),
                                to.getBytesPerSample() * to.getNumSamples(), to);
    // Windows and levels are passed on where a pixel has them set; otherwise the transformer keeps
    // what it was created with.
    if (detail::isWindowSet(destination.getWindow()))
        transformer->setDestinationWindow(destination.getWindow());
    if (destination.getLevel() != kUnsetLevel)
        transformer->setDestinationLevel(destination.getLevel());
    transformer->setSource(m_samples.get(), Dimensions(1, 1),
                           m_properties.getBytesPerSample() * m_properties.getNumSamples(),
                           m_properties);
    if (detail::isWindowSet(m_window))
        transformer->setSourceWindow(m_window);
    if (m_level != kUnsetLevel)
        transformer->setSourceLevel(m_level);
    transformer->transform();
    return destination;
}

}  // namespace Nimbrel
