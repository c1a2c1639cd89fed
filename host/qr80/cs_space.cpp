/*
 * Colour spaces are small handles on shared, reference-counted representations, each holding a
 * type and a list of colours. Copying a handle adds a reference, and setEntry first takes a
 * private copy, so other holders keep their colours. Handles made from a bare type share constant
 * representations built on first use, while the two csSpaceRepConstructor functions build new ones
 * from a palette or from colour levels. newRep and setEntry keep the plain-gray flag in step with
 * the entries, so isPlainGray needs no scan. Only representations that are not constant enter the
 * live count.
 */
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"
#include "host/qr80/qr_engine_p.h"

// references starts at 1 for the creator; the handle that takes the new representation adopts that
// reference instead of adding one.
struct CsSpaceRep {
    std::atomic<int> references{1};
    CsType type = csTypeNone;
    std::vector<CsRgb8> entries;
    bool constant = false;  // the library's own spaces are never counted as live
    bool plainGray = false;  // a gray space of the 256 levels black to white
};

namespace {

std::atomic<int> g_liveSpaces{0};

// Alpha counts as well: a ramp with one entry not opaque, or one running from white to black, is
// not plain.
bool plainGrayEntries(CsType type, const std::vector<CsRgb8>& entries)
{
    if (type != csTypeGray || entries.size() != 256)
        return false;
    for (size_t i = 0; i < 256; ++i)
        if (entries[i] != CsRgb8{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 255})
            return false;
    return true;
}

CsSpaceRep* newRep(CsType type, std::vector<CsRgb8> entries, bool constant = false)
{
    auto* rep = new CsSpaceRep;
    rep->type = type;
    rep->entries = std::move(entries);
    rep->constant = constant;
    rep->plainGray = plainGrayEntries(type, rep->entries);
    if (!constant)
        ++g_liveSpaces;
    return rep;
}

// The decrement and the test are one atomic step, so just one caller sees 0 and deletes. Constant
// representations keep the reference they were made with and so never get there.
void release(CsSpaceRep* rep)
{
    if (rep && --rep->references == 0) {
        if (!rep->constant)
            --g_liveSpaces;
        delete rep;
    }
}

// Step i of levels running from a to b, to the nearest whole value.
std::uint8_t step(std::uint8_t a, std::uint8_t b, int i, int levels)
{
    // Half the divisor is added before dividing, which rounds to nearest: from 0 to 255 in 3
    // levels, step 1 is (255 + 1) / 2 = 128. Step 0 gives a and the last step gives b exactly.
    // levels must be at least 2, or the division is by zero.
    return std::uint8_t((a * (levels - 1 - i) + b * i + (levels - 1) / 2) / (levels - 1));
}

std::vector<CsRgb8> grayRamp(int levels, CsRgb8 from, CsRgb8 to)
{
    std::vector<CsRgb8> ramp(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i)
        ramp[size_t(i)] = {step(from.r, to.r, i, levels), step(from.g, to.g, i, levels),
                           step(from.b, to.b, i, levels), step(from.a, to.a, i, levels)};
    return ramp;
}

// Every mix of red, green and blue levels between the two colours, red changing slowest;
// opaque.
std::vector<CsRgb8> colourCube(const std::int32_t levels[3], CsRgb8 from, CsRgb8 to)
{
    std::vector<CsRgb8> cube;
    cube.reserve(size_t(levels[0] * levels[1] * levels[2]));
    // The entry for r, g, b stands at (r * levels[1] + g) * levels[2] + b. With 2 levels each from
    // black to white, entry 4 is pure red.
    for (int r = 0; r < levels[0]; ++r)
        for (int g = 0; g < levels[1]; ++g)
            for (int b = 0; b < levels[2]; ++b)
                cube.push_back({step(from.r, to.r, r, levels[0]), step(from.g, to.g, g, levels[1]),
                                step(from.b, to.b, b, levels[2]), 255});
    return cube;
}


}  // namespace

// Lets the free functions here reach a handle's representation: make adopts the reference it is
// given, and rep only lends the pointer.
struct CsSpaceAccess {
    static CsSpace make(CsSpaceRep* rep) { return CsSpace(rep); }
    static const CsSpaceRep* rep(const CsSpace& space) { return space.rep_; }
};

const CsRgb8 csWhite{255, 255, 255, 255};
const CsRgb8 csBlack{0, 0, 0, 255};

namespace {

// The library's own spaces, made on first use so that handles made during static
// initialisation elsewhere find them.
CsSpaceRep* constantRep(CsType type)
{
    // Indexed by CsType, so the order here must follow the values of that enumeration.
    static CsSpaceRep* const reps[] = {
        newRep(csTypeNone, {}, true),
        newRep(csTypeBitonal, {{255, 255, 255, 255}, {0, 0, 0, 255}}, true),
        newRep(csTypeGray, grayRamp(256, {0, 0, 0, 255}, {255, 255, 255, 255}), true),
        newRep(csTypeIndexed, {}, true),
        newRep(csTypeRgb, {}, true),
    };
    // A type outside the known range gets the csTypeNone space.
    CsSpaceRep* rep = reps[type >= csTypeNone && type <= csTypeRgb ? type : csTypeNone];
    // This reference belongs to the handle being made; the table keeps its own.
    ++rep->references;
    return rep;
}

}  // namespace

const CsSpace csNone(csTypeNone);
const CsSpace csRgb(csTypeRgb);
const CsSpace csGray(csTypeGray);
const CsSpace csBitonal(csTypeBitonal);

CsSpace::CsSpace() : rep_(constantRep(csTypeNone)) {}
CsSpace::CsSpace(CsType type) : rep_(constantRep(type)) {}
// Adopts the caller's reference without adding one, unlike the copy constructor.
CsSpace::CsSpace(CsSpaceRep* rep) : rep_(rep) {}
CsSpace::CsSpace(const CsSpace& other) : rep_(other.rep_) { ++rep_->references; }
CsSpace& CsSpace::operator=(const CsSpace& other)
{
    if (other.rep_ != rep_) {
        // The new reference is taken before the old one is let go. Handles that already share a
        // representation skip both.
        ++other.rep_->references;
        release(rep_);
        rep_ = other.rep_;
    }
    return *this;
}
CsSpace::~CsSpace() { release(rep_); }

CsType CsSpace::type() const { return rep_->type; }
bool CsSpace::isIndexed() const { return rep_->type == csTypeIndexed; }
bool CsSpace::isBitonal() const { return rep_->type == csTypeBitonal; }
std::int32_t CsSpace::count() const { return std::int32_t(rep_->entries.size()); }
std::int32_t CsSpace::firstIndex() const { return 0; }

std::int32_t CsSpace::entries(std::int32_t count, std::int32_t first, CsRgb8* dest) const
{
    if (!dest || count <= 0 || first < 0 || first >= this->count())
        return 0;
    // Cut to what is left: asking for 10 from index 250 of 256 copies 6, and the return value
    // tells the caller so.
    const std::int32_t n = std::min(count, this->count() - first);
    std::copy_n(rep_->entries.begin() + first, n, dest);
    return n;
}

CsRgb8 CsSpace::entry(std::int32_t index) const
{
    return index >= 0 && index < count() ? rep_->entries[size_t(index)] : csBlack;
}

int CsSpace::setEntry(std::int32_t index, const CsRgb8& colour)
{
    if (index < 0 || index >= count())
        return 3;
    // Must come before the write, or every handle sharing the representation, and the library's
    // own spaces, would change colour.
    makeUnique();
    rep_->entries[size_t(index)] = colour;
    // One edit can break the plain ramp or complete it, so the flag is worked out again.
    rep_->plainGray = plainGrayEntries(rep_->type, rep_->entries);
    return 0;
}

// The pointer test spares comparing entries for shared representations. The type counts too: a
// gray and an indexed space with equal colours differ.
bool CsSpace::sameAs(const CsSpace& other) const
{
    return rep_ == other.rep_ || (rep_->type == other.rep_->type && rep_->entries == other.rep_->entries);
}

// Spaces of type RGB or none have no palette, so the low 8 bits become a gray: 300 gives 44. The
// others look the value up, with black for an index out of range.
CsRgb8 CsSpace::colourOf(std::int32_t value) const
{
    switch (rep_->type) {
    case csTypeRgb:
    case csTypeNone: {
        const auto v = std::uint8_t(value);
        return {v, v, v, 255};
    }
    default: return entry(value);
    }
}

void CsSpace::makeUnique()
{
    if (rep_->references == 1 && !rep_->constant)
        return;
    // Copied before the old one is released, which might delete it. The copy is never constant, so
    // it enters the live count.
    CsSpaceRep* copy = newRep(rep_->type, rep_->entries);
    release(rep_);
    rep_ = copy;
}

// base gives only the type: bitonal and gray stay as they are, anything else becomes indexed.
// entries must hold count colours; without it all are black. The caller owns the result.
CsSpace* csSpaceRepConstructor1(const CsSpace& base, std::int32_t count, std::int32_t, const CsRgb8* entries,
                                std::int32_t)
{
    if (count < 1 || count > 256)
        return nullptr;
    const CsType type = base.type() == csTypeBitonal ? csTypeBitonal
                        : base.type() == csTypeGray  ? csTypeGray
                                                     : csTypeIndexed;
    std::vector<CsRgb8> list(size_t(count), csBlack);
    if (entries)
        std::copy_n(entries, count, list.begin());
    return new (std::nothrow) CsSpace(CsSpaceAccess::make(newRep(type, std::move(list))));
}

CsSpace* csSpaceRepConstructor2(const CsSpace& base, const std::int32_t* levels, std::int32_t,
                                const CsRgb8* colours, std::int32_t)
{
    if (!levels)
        return nullptr;
    const CsRgb8 from = colours ? colours[0] : csBlack;
    const CsRgb8 to = colours ? colours[1] : csWhite;
    // An RGB base reads three levels and builds a cube; any other base reads just the first level
    // and builds a ramp.
    if (base.type() == csTypeRgb) {
        for (int i = 0; i < 3; ++i)
            if (levels[i] < 2 || levels[i] > 256)
                return nullptr;
        // A palette holds at most 256 colours: 6 x 7 x 6 = 252 passes, 7 x 7 x 6 = 294 is refused.
        // The limits above keep the product within an int.
        if (levels[0] * levels[1] * levels[2] > 256)
            return nullptr;
        return new (std::nothrow) CsSpace(CsSpaceAccess::make(newRep(csTypeIndexed, colourCube(levels, from, to))));
    }
    if (*levels < 2 || *levels > 256)
        return nullptr;
    // Only an indexed base stays indexed; a bitonal base gives a gray ramp.
    const CsType type = base.type() == csTypeIndexed ? csTypeIndexed : csTypeGray;
    return new (std::nothrow) CsSpace(CsSpaceAccess::make(newRep(type, grayRamp(*levels, from, to))));
}

bool qr80::isPlainGray(const CsSpace& space) { return CsSpaceAccess::rep(space)->plainGray; }

int hosttest::liveEngineSpaces() { return g_liveSpaces; }
