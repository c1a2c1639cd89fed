// Colours to the nearest entries of a palette, directly or with the error carried to the
// neighbours (Floyd-Steinberg), and error diffusion to two levels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/qr80/qr_engine_p.h"
#include "host/qr80/qr_factories.h"
#include "host/qr80/qr_pixels_p.h"

namespace {

// The entries of a palette that may be chosen, sorted by red, so that a search can stop
// once red alone lies further away than the best entry found.
class NearestEntries {
public:
    // Pass -1 as skipped to keep every entry. The stable sort leaves entries of equal red in
    // palette order, and each entry carries its palette index along because sorting loses its
    // position.
    NearestEntries(const CsSpace& space, std::int32_t skipped)
    {
        for (std::int32_t i = 0; i < space.count(); ++i)
            if (i != skipped)
                sorted_.push_back({space.entry(i), std::uint8_t(i)});
        std::stable_sort(sorted_.begin(), sorted_.end(), [](const Entry& a, const Entry& b) { return a.c.r < b.c.r; });
        // start_[r] is the first sorted position whose red is at least r, or the entry count when
        // there is none. With reds 10, 10 and 200, start_[10] is 0, start_[11] is 2 and
        // start_[201] is 3.
        for (int r = 0; r < 256; ++r)
            start_[r] = std::int32_t(
                std::lower_bound(sorted_.begin(), sorted_.end(), r, [](const Entry& e, int v) { return e.c.r < v; }) -
                sorted_.begin());
    }

    bool empty() const { return sorted_.empty(); }

    // Answers from the cache when the slot holds this very colour, otherwise searches and
    // overwrites the slot. With no entries the loop never runs and 0 comes back, so callers must
    // make sure that there is at least one.
    std::uint8_t nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) const
    {
        const std::uint32_t key = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
        // The product wraps at 32 bits and its top 12 bits pick one of 4096 slots. Different
        // colours may share a slot, hence the full key comparison.
        Cached& slot = cache_[(key * 2654435761u) >> (32 - kCacheBits)];
        if (slot.key == key + 1)
            return slot.index;
        long best = -1;
        std::uint8_t index = 0;
        auto consider = [&](const Entry& e) {
            const long d = long(e.c.r - r) * (e.c.r - r) + long(e.c.g - g) * (e.c.g - g) + long(e.c.b - b) * (e.c.b - b);
            // Equal distances go to the lower palette index, so the answer does not depend on the
            // order in which the walk meets the entries.
            if (best < 0 || d < best || (d == best && e.index < index)) {
                best = d;
                index = e.index;
            }
        };
        const auto n = std::int32_t(sorted_.size());
        // Outwards from red; a side is done once its red difference alone passes the best.
        for (std::int32_t up = start_[r], down = start_[r] - 1; up < n || down >= 0;) {
            if (up < n) {
                const long dr = long(sorted_[size_t(up)].c.r) - r;
                // The comparison is strict so that an equally distant entry with a lower index is
                // still seen. With a best of 25, a red difference of 5 is considered and one of 6
                // ends this side.
                if (best >= 0 && dr * dr > best)
                    up = n;
                else
                    consider(sorted_[size_t(up++)]);
            }
            if (down >= 0) {
                const long dr = long(r) - sorted_[size_t(down)].c.r;
                if (best >= 0 && dr * dr > best)
                    down = -1;
                else
                    consider(sorted_[size_t(down--)]);
            }
        }
        slot = {key + 1, index};
        return index;
    }

private:
    struct Entry {
        CsRgb8 c;
        std::uint8_t index;
    };
    struct Cached {
        std::uint32_t key = 0;  // colour + 1; 0 empty
        std::uint8_t index = 0;
    };
    static constexpr int kCacheBits = 12;
    std::vector<Entry> sorted_;
    std::int32_t start_[256];
    // Mutable because the const search fills it. The sorted entries do not change after
    // construction, so a cached answer cannot go stale.
    mutable std::vector<Cached> cache_ = std::vector<Cached>(size_t(1) << kCacheBits);
};

class MapTable : public QrPaletteMapTable {
public:
    // An index outside the palette becomes -1, meaning no transparent entry. The member order
    // matters: entries_ is built from the already checked transparent_.
    MapTable(const CsSpace& space, std::int32_t transparent)
        : space_(space), transparent_(transparent >= 0 && transparent < space.count() ? transparent : -1),
          entries_(std::make_shared<NearestEntries>(space, transparent_))
    {
    }
    const CsSpace& colorSpace() const override { return space_; }
    std::int32_t transparentIndex() const override { return transparent_; }
    // Alpha plays no part in the match, and the transparent entry is never the answer because it
    // was left out of the search.
    std::uint8_t indexOf(const CsRgb8& c) const override { return entries_->nearest(c.r, c.g, c.b); }
    // False when the only entry of the palette is the transparent one.
    bool usable() const { return !entries_->empty(); }

private:
    CsSpace space_;
    std::int32_t transparent_;
    // Copies of the table share the sorted entries and the cache, so copying one into a filter is
    // cheap and keeps them alive after the original is gone.
    std::shared_ptr<NearestEntries> entries_;
};

std::uint8_t clampLevel(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// Floyd-Steinberg over a row: each pixel's error, in sixteenths, goes 7 to the right and
// 3, 5 and 1 to the row below (left, under, right).
class ErrorRows {
public:
    // One spare cell on each side lets spread write at x - 1 and x + 1 without edge tests. What
    // lands there is never read as a pixel's error and so is dropped.
    explicit ErrorRows(std::int32_t width, int channels)
        : channels_(channels), here_(size_t(width + 2) * size_t(channels)), below_(here_.size())
    {
    }
    // The carried error of channel c at x, in levels.
    int carried(std::int32_t x, int c) const { return here_[size_t(x + 1) * size_t(channels_) + size_t(c)] / 16; }
    // The error comes in whole levels and is stored in sixteenths. An error of -40 adds -280 to
    // the right, which alone reads back as -17, and -120, -200 and -40 below.
    void spread(std::int32_t x, int c, int error)
    {
        const auto at = [&](std::vector<int>& row, std::int32_t dx) -> int& {
            return row[size_t(x + 1 + dx) * size_t(channels_) + size_t(c)];
        };
        at(here_, 1) += 7 * error;
        at(below_, -1) += 3 * error;
        at(below_, 0) += 5 * error;
        at(below_, 1) += error;
    }
    // Must follow each finished row. The emptied buffer becomes the new lower row; without the
    // fill, errors already used would be added again two rows later.
    void nextRow()
    {
        here_.swap(below_);
        std::fill(below_.begin(), below_.end(), 0);
    }
    void reset()
    {
        std::fill(here_.begin(), here_.end(), 0);
        std::fill(below_.begin(), below_.end(), 0);
    }

private:
    int channels_;
    std::vector<int> here_, below_;
};

// A filter that reads its input's colours and may carry errors from pixel to pixel; a
// restore starts without any.
class ColourFilter : public qr80::RowFilter {
public:
    ColourFilter(const Qrf& input, int channels)
        : fromType_(input.pixTyp()), fromSpace_(input.colorSpace()), errors_(input.size().width, channels)
    {
    }

    // Errors left from an earlier pass would otherwise leak into the first row, and the same image
    // would come out differently.
    int processRestore() override
    {
        errors_.reset();
        return 0;
    }

protected:
    CsRgb8 colourAt(const std::uint8_t* in, std::int32_t x) const { return qr80::pixelColour(in, x, fromType_, fromSpace_); }

    QrPixTyp fromType_;
    CsSpace fromSpace_;
    ErrorRows errors_;
};

// Colours to palette indices: nearest, or diffused.
class PaletteFilter : public ColourFilter {
public:
    // Transparency takes effect only if the table really has a transparent entry, so makeRow can
    // write its index without checking for -1.
    PaletteFilter(const Qrf& input, const MapTable& table, bool diffuse, bool transparent)
        : ColourFilter(input, 3), table_(table), diffuse_(diffuse),
          transparent_(transparent && table.transparentIndex() >= 0)
    {
        initRows(input.size(), qrPixTyp8, table.colorSpace());
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        for (std::int32_t x = 0; x < size().width; ++x) {
            const CsRgb8 c = colourAt(in, x);
            // Such a pixel neither uses the error carried to it nor passes any on.
            if (transparent_ && c.a < 128) {
                out[x] = std::uint8_t(table_.transparentIndex());
                continue;
            }
            if (!diffuse_) {
                out[x] = table_.indexOf(c);
                continue;
            }
            const int want[3] = {c.r + errors_.carried(x, 0), c.g + errors_.carried(x, 1), c.b + errors_.carried(x, 2)};
            // Only the lookup is clamped. The error below is taken from the unclamped value: red
            // 250 with 20 carried wants 270, is looked up as 255, and against an entry of 255
            // passes on 15.
            const std::uint8_t index = table_.indexOf({clampLevel(want[0]), clampLevel(want[1]), clampLevel(want[2]), 255});
            out[x] = index;
            const CsRgb8 got = table_.colorSpace().entry(index);
            const int have[3] = {got.r, got.g, got.b};
            for (int ch = 0; ch < 3; ++ch)
                errors_.spread(x, ch, want[ch] - have[ch]);
        }
        errors_.nextRow();
    }

    MapTable table_;
    bool diffuse_, transparent_;
};

// Gray levels to two entries, the darker one ink: a level below 128 after the carried
// error.
class TwoLevelFilter : public ColourFilter {
public:
    TwoLevelFilter(const Qrf& input, const CsSpace& space) : ColourFilter(input, 1)
    {
        // The index of the darker entry, which is also the bit value that stands for ink; equal
        // grays choose entry 1.
        inkBit_ = qr80::grayOf(space.entry(1)) <= qr80::grayOf(space.entry(0)) ? 1 : 0;
        initRows(input.size(), qrPixTyp1, space);
    }

private:
    void makeRow(const std::uint8_t* in, std::uint8_t* out) override
    {
        for (std::int32_t x = 0; x < size().width; ++x) {
            const int want = qr80::grayOf(colourAt(in, x)) + errors_.carried(x, 0);
            const bool ink = want < 128;
            // With inkBit_ 1 ink sets the bit; with 0 ink clears it and a light pixel sets it.
            qr80::setBit(out, x, ink == (inkBit_ == 1));
            // The error is measured against full black or white, not the entries' own grays. A row
            // of gray 100 starts with ink and error 100, so the next pixel wants 143, turns light
            // and passes on -112.
            errors_.spread(x, 0, want - (ink ? 0 : 255));
        }
        errors_.nextRow();
    }

    int inkBit_ = 1;
};

}  // namespace

QrPaletteMapTable* newQrPaletteMapTable(const CsSpace& space, std::int32_t transparentIndex)
{
    if (qr80::factoryFails(hosttest::EngineFactory::paletteMapTable) || space.count() < 1)
        return nullptr;
    try {
        auto table = std::make_unique<MapTable>(space, transparentIndex);
        // A table without a selectable entry is freed here and null returned; otherwise the caller
        // takes ownership.
        return table->usable() ? table.release() : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Qrf* newQrfColorToAnyPaletteConvert(Qrf* filter, std::int32_t quality, const QrPaletteMapTable* table,
                                    std::int32_t transparent, std::int32_t)
{
    // Null for a null table as well as for another implementation of the interface, and both are
    // refused below.
    const auto* map = dynamic_cast<const MapTable*>(table);
    // Quality 1 takes the nearest entry for each pixel, 3 diffuses the error; other values give
    // null.
    if (qr80::factoryFails(hosttest::EngineFactory::colorToAnyPaletteConvert) || !map ||
        (quality != 1 && quality != 3))
        return nullptr;
    if (Qrf* invalid = qr80::injectedInvalidFilter(hosttest::EngineFactory::colorToAnyPaletteConvert, filter,
                                                   qr80::sizeOf(filter)))
        return invalid;
    return qr80::adopt(filter,
                       [&] { return std::make_unique<PaletteFilter>(*filter, *map, quality == 3, transparent != 0); });
}

Qrf* newQrfDiffuse(Qrf* filter, const CsSpace& space)
{
    if (qr80::factoryFails(hosttest::EngineFactory::diffuse) || space.count() < 1)
        return nullptr;
    if (Qrf* invalid =
            qr80::injectedInvalidFilter(hosttest::EngineFactory::diffuse, filter, qr80::sizeOf(filter)))
        return invalid;
    // Two entries need no colour search: gray against a threshold decides, with one error channel
    // instead of three.
    if (space.isBitonal() || space.count() == 2)
        return qr80::adopt(filter, [&] { return std::make_unique<TwoLevelFilter>(*filter, space); });
    return qr80::adopt(filter, [&] {
        // The table lives only inside this lambda, which is enough because the filter keeps its
        // own copy. With -1 every entry can be chosen.
        const MapTable table(space, -1);
        return std::make_unique<PaletteFilter>(*filter, table, true, false);
    });
}
