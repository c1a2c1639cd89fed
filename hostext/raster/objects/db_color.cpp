/*
 * Keeps one colour value and a hard pointer to an image definition as a database object, and
 * carries both through the binary and the text drawing formats. In each format the base class's
 * data comes first, then a version, the pointer and the colour, so the two readers depend on the
 * order the two writers use. A reader stops at the base class's error or at a version above
 * kVersion.
 */
#include "hostext/raster/objects/db_color.h"

#include "host/base/resbuf.h"
#include "host/drdb/filer.h"
#include "host/drpxsobj/raster_image_def.h"
#include "hostext/framework/app/rx_class_p.h"

namespace {

DrRxObject* makeColor() { return new VexiDbColor; }

constexpr const char* kExpectedGroup = "\nError: expected group code %d";

// The next item when it has the code; otherwise it is put back, the filer is told which
// code was expected, and false comes back.
bool readGroup(DrDbDxfFiler* filer, int code, resbuf& item)
{
    if (filer->readItem(&item) == Drft::eOk && item.restype == code)
        return true;
    filer->pushBackItem();
    filer->setError(Drft::ErrorStatus(50), kExpectedGroup, code);
    return false;
}

}  // namespace

VEXI_DEFINE_RX_MEMBERS_FULL(VexiDbColor, "DrDbObject", 23, 39, 1023, makeColor, "VEXIDBCOLOR",
                            "VEXIIB|Kestrova Gridmoor 2005")

VexiDbColor::VexiDbColor() = default;

VexiDbColor::~VexiDbColor() = default;

Drft::ErrorStatus VexiDbColor::dwgInFields(DrDbDwgFiler* filer)
{
    assertWriteEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dwgInFields(filer))
        return status;
    std::int16_t version = 0;
    filer->readInt16(&version);
    // Version 2 or later is refused before either member changes; 1 and lower are read alike.
    if (version > kVersion)
        return Drft::ErrorStatus(301);
    filer->readHardPointerId(&m_imageDefId);
    filer->readInt32(&m_color);
    return filer->filerStatus();
}

Drft::ErrorStatus VexiDbColor::dwgOutFields(DrDbDwgFiler* filer) const
{
    assertReadEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dwgOutFields(filer))
        return status;
    filer->writeInt16(kVersion);
    filer->writeHardPointerId(m_imageDefId);
    filer->writeInt32(m_color);
    return filer->filerStatus();
}

Drft::ErrorStatus VexiDbColor::dxfInFields(DrDbDxfFiler* filer)
{
    assertWriteEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dxfInFields(filer))
        return status;
    // Without the subclass marker both members keep their values, and the filer's own status is
    // the result.
    if (!filer->atSubclassData("VexiDbColor"))
        return filer->filerStatus();
    resbuf item{};
    // The groups must come as 70, 340, 90, the order dxfOutFields writes; the first that differs
    // ends the read with the error readGroup set.
    if (!readGroup(filer, 70, item))
        return filer->filerStatus();
    if (item.resval.rint > kVersion)
        return Drft::ErrorStatus(301);
    if (!readGroup(filer, 340, item))
        return filer->filerStatus();
    m_imageDefId = DrDbObjectId(std::uint32_t(item.resval.rlname[0]));
    if (!readGroup(filer, 90, item))
        return filer->filerStatus();
    m_color = item.resval.rlong;
    return filer->filerStatus();
}

Drft::ErrorStatus VexiDbColor::dxfOutFields(DrDbDxfFiler* filer) const
{
    assertReadEnabled();
    if (const Drft::ErrorStatus status = DrDbObject::dxfOutFields(filer))
        return status;
    filer->writeString(100, "VexiDbColor");
    filer->writeInt16(70, kVersion);
    filer->writeObjectId(340, m_imageDefId);
    filer->writeInt32(90, m_color);
    return filer->filerStatus();
}

DrDbObjectId VexiDbColor::imageDefId() const
{
    assertReadEnabled();
    return m_imageDefId;
}

VexErrorCode VexiDbColor::setImageDefId(const DrDbObjectId& id)
{
    assertWriteEnabled();
    if (id.isNull())
        return VexErrorCode(16);
    DrDbObject* object = nullptr;
    if (drdbOpenDrDbObject(object, id, DrDb::kForRead, true) == Drft::eOk) {
        // An id that cannot be opened, or that opens as another class, passes as not bitonal and
        // is stored. The object is closed before either return.
        const auto* definition = dynamic_cast<const DrDbRasterImageDef*>(object);
        const bool bitonal = definition && definition->colorDepth() == 1;
        object->close();
        if (bitonal)
            return VexErrorCode(-2);
    }
    m_imageDefId = id;
    return VexErrorCode(0);
}
