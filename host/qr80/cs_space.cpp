#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "host/qr80/hooks.h"
#include "host/qr80/qr80.h"

struct CsSpaceRep {
    std::atomic<int> references{1};
    CsType type = csTypeNone;
    std::vector<CsRgb8> entries;
    bool constant = false;  // the library's own spaces are never counted as live
};

namespace {

std::atomic<int> g_liveSpaces{0};

CsSpaceRep* newRep(CsType type, std::vector<CsRgb8> entries, bool constant = false)
{
    auto* rep = new CsSpaceRep;
    rep->type = type;
    rep->entries = std::move(entries);
    rep->constant = constant;
    if (!constant)
        ++g_liveSpaces;
    return rep;
}

void release(CsSpaceRep* rep)
{
    if (rep && --rep->references == 0) {
        if (!rep->constant)
            --g_liveSpaces;
        delete rep;
    }
}

std::vector<CsRgb8> grayRamp(int levels, CsRgb8 from, CsRgb8 to)
{
    std::vector<CsRgb8> ramp(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i) {
        auto mix = [&](std::uint8_t a, std::uint8_t b) {
            return std::uint8_t((a * (levels - 1 - i) + b * i + (levels - 1) / 2) / (levels - 1));
        };
        ramp[size_t(i)] = {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
    }
    return ramp;
}

}  // namespace

struct CsSpaceAccess {
    static CsSpace make(CsSpaceRep* rep) { return CsSpace(rep); }
};

const CsRgb8 csWhite{255, 255, 255, 255};
const CsRgb8 csBlack{0, 0, 0, 255};

namespace {

// The library's own spaces, made on first use so that handles made during static
// initialisation elsewhere find them.
CsSpaceRep* constantRep(CsType type)
{
    static CsSpaceRep* const reps[] = {
        newRep(csTypeNone, {}, true),
        newRep(csTypeBitonal, {{255, 255, 255, 255}, {0, 0, 0, 255}}, true),
        newRep(csTypeGray, grayRamp(256, {0, 0, 0, 255}, {255, 255, 255, 255}), true),
        newRep(csTypeIndexed, {}, true),
        newRep(csTypeRgb, {}, true),
    };
    CsSpaceRep* rep = reps[type >= csTypeNone && type <= csTypeRgb ? type : csTypeNone];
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
CsSpace::CsSpace(CsSpaceRep* rep) : rep_(rep) {}
CsSpace::CsSpace(const CsSpace& other) : rep_(other.rep_) { ++rep_->references; }
CsSpace& CsSpace::operator=(const CsSpace& other)
{
    if (other.rep_ != rep_) {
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
    makeUnique();
    rep_->entries[size_t(index)] = colour;
    return 0;
}

bool CsSpace::sameAs(const CsSpace& other) const
{
    return rep_ == other.rep_ || (rep_->type == other.rep_->type && rep_->entries == other.rep_->entries);
}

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
    CsSpaceRep* copy = newRep(rep_->type, rep_->entries);
    release(rep_);
    rep_ = copy;
}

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
    if (!levels || *levels < 2 || *levels > 256)
        return nullptr;
    const CsRgb8 from = colours ? colours[0] : csBlack;
    const CsRgb8 to = colours ? colours[1] : csWhite;
    const CsType type = base.type() == csTypeIndexed ? csTypeIndexed : csTypeGray;
    return new (std::nothrow) CsSpace(CsSpaceAccess::make(newRep(type, grayRamp(*levels, from, to))));
}

int hosttest::liveEngineSpaces() { return g_liveSpaces; }
