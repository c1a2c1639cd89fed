// The colour map's record in drawing files, copies, undo and exchange text. All 256
// flags and colours travel whatever the count, so entries out of use come back too.
//
// A record is applied item by item as it reads: one cut short keeps what was read before
// the failure. Counts come from outside: the colour count is kept within the table, and
// the range count only bounds a loop of reads, each of which must succeed.
#include <algorithm>
#include <cstring>

#include "enabler/custom/colormap.h"
#include "enabler/override/definition_record_p.h"
#include "host/drdb/filer.h"
#include "host/drdb/output.h"

namespace {

// The record this class writes, and the newest it reads.
constexpr std::int32_t kColormapClassVersion = 0;

// Each colour takes four bytes (red, green, blue, alpha), so the 256 entries make a block of 1024
// bytes.
constexpr int kColorBytes = VexiDbColormap::kMaxColors * 4;

// A count of 300 comes back as 256 and one of -5 as 0, so colorCount_ cannot point past the table
// after a read.
std::int32_t clampedCount(std::int32_t count) { return std::clamp(count, 0, VexiDbColormap::kMaxColors); }

using enabler::FilerText;

}  // namespace

// The record has no tags: dwgInFields tells items apart by position alone. An item added, dropped
// or moved here has to change there too, and with it the class version, the one mark by which a
// reader can tell two layouts apart.
Drft::ErrorStatus VexiDbColormap::dwgOutFields(DrDbDwgFiler* filer) const
{
    assertReadEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    // Flags and colours are first packed into byte arrays and then go out as two blocks. Entry i
    // takes bytes 4i to 4i+3 of the second block, so entry 2 lies in bytes 8 to 11.
    std::uint8_t visible[kMaxColors];
    std::uint8_t colors[kColorBytes];
    for (int i = 0; i < kMaxColors; ++i) {
        visible[i] = visible_[i] ? 1 : 0;
        colors[4 * i] = colors_[i].red;
        colors[4 * i + 1] = colors_[i].green;
        colors[4 * i + 2] = colors_[i].blue;
        colors[4 * i + 3] = colors_[i].alpha;
    }
    // The host's filers keep the first failure and write nothing after it.
    filer->writeInt32(kColormapClassVersion);
    filer->writeString(name_);
    filer->writeString(paletteName_);
    filer->writeUInt32(std::uint32_t(interpretation_));
    filer->writeUInt32(std::uint32_t(distribution_));
    filer->writeUInt32(std::uint32_t(postProcess_));
    filer->writeUInt32(std::uint32_t(units_));
    // The length goes ahead of the values because the reader has no end mark to look for.
    filer->writeInt32(ranges_.length());
    for (int i = 0; i < ranges_.length(); ++i)
        filer->writeDouble(ranges_[i]);
    filer->writeInt32(colorCount_);
    filer->writeBytes(visible, sizeof visible);
    filer->writeBytes(colors, sizeof colors);
    filer->writeInt32(transparentColor_);
    filer->writeInt32(verticalExaggeration_);
    // The reserved words go out as they came in, so a value found in them survives a read and a
    // write. Both readers name four of them one by one, so the length of reserved_ is tied to
    // those lists.
    for (std::int32_t word : reserved_)
        filer->writeInt32(word);
    return filer->filerStatus();
}

// Members are assigned one after the other, with no copy to roll back to. If the third of five
// ranges fails to read, ranges_ holds the first two, the names and enumerations are already new,
// and colorCount_ and what follows it keep their old values.
Drft::ErrorStatus VexiDbColormap::dwgInFields(DrDbDwgFiler* filer)
{
    assertWriteEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    std::int32_t version = 0;
    if (const Drft::ErrorStatus status = filer->readInt32(&version))
        return status;
    // A newer record is refused before a member of this class has changed, though the base class
    // has read its part by then. Versions up to the current one go on with the same layout.
    if (version > kColormapClassVersion)
        return Drft::eLaterVersion;

    FilerText name, paletteName;
    if (const Drft::ErrorStatus status = filer->readString(&name.text))
        return status;
    name_ = name.text;
    if (const Drft::ErrorStatus status = filer->readString(&paletteName.text))
        return status;
    paletteName_ = paletteName.text;
    std::uint32_t word = 0;
    if (const Drft::ErrorStatus status = filer->readUInt32(&word))
        return status;
    interpretation_ = Interpretation(word);
    if (const Drft::ErrorStatus status = filer->readUInt32(&word))
        return status;
    distribution_ = Distribution(word);
    if (const Drft::ErrorStatus status = filer->readUInt32(&word))
        return status;
    postProcess_ = PostProcess(word);
    if (const Drft::ErrorStatus status = filer->readUInt32(&word))
        return status;
    units_ = DrDbRasterImageDef::Units(word);

    std::int32_t count = 0;
    if (const Drft::ErrorStatus status = filer->readInt32(&count))
        return status;
    // The object may already hold ranges, as when undo reads into it, so they are dropped first;
    // otherwise the new ones would be added behind them.
    ranges_.removeAll();
    // Zero or a negative count runs no pass and leaves the list empty. The list grows by one value
    // per successful read, so a huge count reserves no memory in advance.
    for (std::int32_t i = 0; i < count; ++i) {
        double value = 0;
        if (const Drft::ErrorStatus status = filer->readDouble(&value))
            return status;
        ranges_.append(value);
    }
    if (const Drft::ErrorStatus status = filer->readInt32(&count))
        return status;
    colorCount_ = clampedCount(count);

    // One buffer serves both blocks: the flags fill its first 256 bytes, then the colours
    // overwrite all 1024. The flags must therefore be moved into visible_ before the second read.
    std::uint8_t bytes[kColorBytes];
    if (const Drft::ErrorStatus status = filer->readBytes(bytes, kMaxColors))
        return status;
    for (int i = 0; i < kMaxColors; ++i)
        visible_[i] = bytes[i] != 0;
    // The four bytes of an entry are put together in the order in which dwgOutFields laid them
    // out.
    if (const Drft::ErrorStatus status = filer->readBytes(bytes, kColorBytes))
        return status;
    for (int i = 0; i < kMaxColors; ++i)
        colors_[i] = Pixa::RgbColor(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]);

    // The six trailing words are reached through pointers so that one loop can read them; the
    // order of this list is the order in which dwgOutFields writes them.
    std::int32_t* const words[] = {&transparentColor_, &verticalExaggeration_, &reserved_[0], &reserved_[1],
                                   &reserved_[2], &reserved_[3]};
    for (std::int32_t* target : words) {
        // The value goes through a local, so a failed read leaves the member as it was.
        std::int32_t value = 0;
        if (const Drft::ErrorStatus status = filer->readInt32(&value))
            return status;
        *target = value;
    }
    return filer->filerStatus();
}

// The items and their order are those of dwgOutFields, but each flag and colour is an item of its
// own here. Group codes follow the kind of value: 90 for 32-bit integers, 1 for text, 40 for
// reals, 280 for flags. They repeat, so position is again what identifies an item: the first group
// 1 is the name, the second the palette name.
Drft::ErrorStatus VexiDbColormap::dxfOutFields(DrDbDxfFiler* filer) const
{
    assertReadEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeInt32(90, kColormapClassVersion);
    filer->writeString(1, name_);
    filer->writeString(1, paletteName_);
    filer->writeInt32(90, interpretation_);
    filer->writeInt32(90, distribution_);
    filer->writeInt32(90, postProcess_);
    filer->writeInt32(90, units_);
    filer->writeInt32(90, ranges_.length());
    for (int i = 0; i < ranges_.length(); ++i)
        filer->writeDouble(40, ranges_[i]);
    filer->writeInt32(90, colorCount_);
    for (bool visible : visible_)
        filer->writeInt8(280, visible ? 1 : 0);
    // The packed word goes out as a signed number, so one with its top bit set shows as negative:
    // 0xFF000000 is written as -16777216. The reader casts it back to unsigned and gets the same
    // bits.
    for (const Pixa::RgbColor& color : colors_)
        filer->writeInt32(90, std::int32_t(color.word()));
    filer->writeInt32(90, transparentColor_);
    filer->writeInt32(90, verticalExaggeration_);
    for (std::int32_t word : reserved_)
        filer->writeInt32(90, word);
    return filer->filerStatus();
}

namespace {

// The exchange record's items in order, whatever their group codes; an item whose value is
// not of the kind the record has there fails the read, as the drawing filer's typed reads do.
struct DxfReader {
    DrDbDxfFiler* filer;
    // Each call of next() fills this anew, so a value has to be taken out before the following
    // call.
    resbuf item{};

    Drft::ErrorStatus next(short kind)
    {
        if (const Drft::ErrorStatus status = filer->readItem(&item))
            return status;
        // Short, long and boolean items may stand in for one another where an integer is wanted,
        // so a flag written as a 32-bit number still reads. Text and reals must match exactly.
        const short found = drdbDxfValueType(item.restype);
        const bool integral = found == RTSHORT || found == RTLONG || found == kDxfValueBool;
        if (found == kind || (integral && (kind == RTSHORT || kind == RTLONG)))
            return Drft::eOk;
        return filer->setError(Drft::eFilerError, "group %d holds no value of the colour map's item", item.restype);
    }
    // Integral values as the filer hands them: 8- and 16-bit ones in rint, 32-bit ones in rlong.
    std::int32_t integer() const
    {
        // The kind of the item that came decides which field is read, not the kind that next() was
        // asked for, since the two may differ among integers.
        const short found = drdbDxfValueType(item.restype);
        return found == RTLONG ? item.resval.rlong : std::int32_t(item.resval.rint);
    }
};

}  // namespace

// The items are taken in the order of dxfOutFields and assigned as they come, so a change of order
// in one method has to be made in the other.
Drft::ErrorStatus VexiDbColormap::dxfInFields(DrDbDxfFiler* filer)
{
    assertWriteEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    DxfReader in{filer};
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    if (in.integer() > kColormapClassVersion)
        return Drft::eLaterVersion;
    if (const Drft::ErrorStatus status = in.next(RTSTR))
        return status;
    name_ = in.item.resval.rstring;
    if (const Drft::ErrorStatus status = in.next(RTSTR))
        return status;
    paletteName_ = in.item.resval.rstring;
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    interpretation_ = Interpretation(in.integer());
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    distribution_ = Distribution(in.integer());
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    postProcess_ = PostProcess(in.integer());
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    units_ = DrDbRasterImageDef::Units(in.integer());

    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    const std::int32_t count = in.integer();
    // As in dwgInFields, the old ranges go first so that the record replaces them.
    ranges_.removeAll();
    for (std::int32_t i = 0; i < count; ++i) {
        if (const Drft::ErrorStatus status = in.next(RTREAL))
            return status;
        ranges_.append(in.item.resval.rreal);
    }
    if (const Drft::ErrorStatus status = in.next(RTLONG))
        return status;
    colorCount_ = clampedCount(in.integer());
    // Flags arrive singly here: a record that ends after 100 of them leaves those 100 new and the
    // other 156 as they were, whereas dwgInFields changes the flags only once their whole block
    // has been read.
    for (bool& visible : visible_) {
        if (const Drft::ErrorStatus status = in.next(RTSHORT))
            return status;
        visible = in.integer() != 0;
    }
    for (Pixa::RgbColor& color : colors_) {
        if (const Drft::ErrorStatus status = in.next(RTLONG))
            return status;
        color = Pixa::RgbColor::fromWord(std::uint32_t(in.integer()));
    }
    // The order of this list must match the last six items that dxfOutFields writes.
    std::int32_t* const words[] = {&transparentColor_, &verticalExaggeration_, &reserved_[0], &reserved_[1],
                                   &reserved_[2], &reserved_[3]};
    for (std::int32_t* target : words) {
        if (const Drft::ErrorStatus status = in.next(RTLONG))
            return status;
        *target = in.integer();
    }
    return filer->filerStatus();
}
