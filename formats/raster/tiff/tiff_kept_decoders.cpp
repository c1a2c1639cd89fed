// The decoders TIFF frames keep between reads of their rows, kept together for every frame
// of the process: a picture displayed in bands decodes its strips once, and a drawing of
// many one-strip scans does not hold a strip of each for as long as they are loaded.
#include "formats/framework/kept_decoders.h"
#include "formats/raster/tiff/tiff_row_iterators.h"

#include <list>
#include <mutex>

namespace PixaFormats {

namespace {

// Besides the decoder left last, which is always kept (the next band of its picture goes
// on with it), the kept ones hold at most this many bytes, and are at most this many.
constexpr uint64_t kKeptBytes = uint64_t(32) << 20;
constexpr size_t kKeptDecoders = 8;

}  // namespace

class TiffDecoderKeeper {
public:
    static const std::shared_ptr<TiffDecoderKeeper>& instance()
    {
        static const std::shared_ptr<TiffDecoderKeeper> keeper = std::make_shared<TiffDecoderKeeper>();
        return keeper;
    }

    std::unique_ptr<TiffDecoder> take(const TiffDecoderShelf* shelf)
    {
        std::lock_guard guard(m_lock);
        const auto found = find(shelf);
        if (found == m_kept.end())
            return nullptr;
        std::unique_ptr<TiffDecoder> decoder = std::move(found->decoder);
        m_bytes -= found->bytes;
        m_kept.erase(found);
        return decoder;
    }

    // Decoders closed go out of the lock: closing one may take its time.
    void put(const TiffDecoderShelf* shelf, std::unique_ptr<TiffDecoder> decoder)
    {
        std::list<Kept> closing;
        const uint64_t bytes = decoder->heldBytes();
        std::unique_lock guard(m_lock);
        remove(shelf, closing);
        m_kept.push_front({shelf, std::move(decoder), bytes});
        m_bytes += bytes;
        const uint64_t budget = m_budget ? m_budget : kKeptBytes;
        // The others go, the oldest first; the one just put stays (alone, it is over neither).
        while (m_bytes - m_kept.front().bytes > budget || m_kept.size() > kKeptDecoders) {
            m_bytes -= m_kept.back().bytes;
            closing.splice(closing.begin(), m_kept, std::prev(m_kept.end()));
        }
        guard.unlock();
    }

    void drop(const TiffDecoderShelf* shelf)
    {
        std::list<Kept> closing;
        std::unique_lock guard(m_lock);
        remove(shelf, closing);
        guard.unlock();
    }

    void beginDisplay()
    {
        std::lock_guard guard(m_lock);
        ++m_displays;
    }

    void endDisplay()
    {
        std::list<Kept> closing;
        std::unique_lock guard(m_lock);
        if (--m_displays == 0) {
            closing.swap(m_kept);
            m_bytes = 0;
        }
        guard.unlock();
    }

    uint64_t bytes()
    {
        std::lock_guard guard(m_lock);
        return m_bytes;
    }

    void setBudget(uint64_t bytes)
    {
        std::lock_guard guard(m_lock);
        m_budget = bytes;
    }

private:
    struct Kept {
        const TiffDecoderShelf* shelf;
        std::unique_ptr<TiffDecoder> decoder;
        uint64_t bytes;
    };

    std::list<Kept>::iterator find(const TiffDecoderShelf* shelf)
    {
        auto kept = m_kept.begin();
        while (kept != m_kept.end() && kept->shelf != shelf)
            ++kept;
        return kept;
    }

    // A shelf keeps one decoder at most.
    void remove(const TiffDecoderShelf* shelf, std::list<Kept>& closing)
    {
        const auto found = find(shelf);
        if (found == m_kept.end())
            return;
        m_bytes -= found->bytes;
        closing.splice(closing.begin(), m_kept, found);
    }

    std::mutex m_lock;
    std::list<Kept> m_kept;  // the one left last first
    uint64_t m_bytes = 0;
    uint64_t m_budget = 0;
    int m_displays = 0;
};

uint64_t TiffDecoder::heldBytes() const
{
    return strip.capacity() + raster.capacity() * sizeof(uint32_t) + readBufferBytes(tif.get());
}

TiffDecoderShelf::TiffDecoderShelf() : m_keeper(TiffDecoderKeeper::instance()) {}

TiffDecoderShelf::~TiffDecoderShelf()
{
    m_keeper->drop(this);
}

std::unique_ptr<TiffDecoder> TiffDecoderShelf::take()
{
    return m_keeper->take(this);
}

void TiffDecoderShelf::put(std::unique_ptr<TiffDecoder> decoder)
{
    if (decoder)
        m_keeper->put(this, std::move(decoder));
}

DisplayReading::DisplayReading()
{
    TiffDecoderKeeper::instance()->beginDisplay();
}

DisplayReading::~DisplayReading()
{
    TiffDecoderKeeper::instance()->endDisplay();
}

uint64_t keptDecoderBytes()
{
    return TiffDecoderKeeper::instance()->bytes();
}

void setKeptDecoderBudget(uint64_t bytes)
{
    TiffDecoderKeeper::instance()->setBudget(bytes);
}

}  // namespace PixaFormats
