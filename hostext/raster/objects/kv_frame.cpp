/*
 * Reads and writes the frame entity as the base entity's data followed by a version number and a
 * fixed run of fields. The reader and the writer have to agree on the order and type of each
 * field, since nothing in the record labels them.
 */
#include "hostext/raster/objects/kv_frame.h"

#include "host/drdb/filer.h"
#include "host/drdb/output.h"
#include "hostext/framework/app/rx_class_p.h"
#include "hostext/framework/vexi/module_messages_p.h"

namespace {

constexpr unsigned kLaterFrameVersion = 14102;
constexpr unsigned kFrameNotRead = 14103;
constexpr Drft::ErrorStatus kFrameRefused = static_cast<Drft::ErrorStatus>(301);

// The new frame carries the member defaults, such as 12.0 for m_first, until dwgInFields replaces
// them.
DrRxObject* makeFrame() { return new C_KV_Frame; }

// A host text read from a filer, released when it goes.
struct FilerText {
    char* text = nullptr;
    ~FilerText() { drutDelString(text); }
};

}  // namespace

VEXI_DEFINE_RX_MEMBERS_FULL(C_KV_Frame, "DrDbEntity", 19, 6, 0, makeFrame, "KV_FRAME",
                            "VEXIIB|Kestrova Gridmoor 2005")

C_KV_Frame::C_KV_Frame() = default;

C_KV_Frame::~C_KV_Frame() = default;

Drft::ErrorStatus C_KV_Frame::dwgInFields(DrDbDwgFiler* filer)
{
    assertWriteEnabled();
    if (const Drft::ErrorStatus status = DrDbEntity::dwgInFields(filer))
        return status;
    std::int32_t version = 0;
    filer->readInt32(&version);
    // Exactly 120 is accepted, so 119 and 121 are both refused. The check comes before the first
    // field is read, leaving the members unchanged.
    if (version != kRecordVersion) {
        ::drutPrintf("\n%s\n%s", static_cast<const char*>(hostext::moduleText(kLaterFrameVersion)),
                     static_cast<const char*>(hostext::moduleText(kFrameNotRead)));
        return kFrameRefused;
    }
    filer->readPoint3d(&m_origin);
    filer->readDouble(&m_first);
    filer->readDouble(&m_second);
    filer->readVector3d(&m_xAxis);
    filer->readVector3d(&m_zAxis);
    filer->readDouble(&m_third);
    filer->readInt16(&m_firstShort);
    filer->readInt16(&m_secondShort);
    filer->readInt32(&m_long);
    filer->readBool(&m_flag);
    if (filer->filerStatus() != Drft::eOk)
        return Drft::eOk;
    FilerText text;
    // A failed read or a null text leaves m_text as it was.
    if (filer->readString(&text.text) == Drft::eOk && text.text)
        m_text = text.text;
    // Read only to move past the closing word; its value is dropped.
    std::int32_t unused = 0;
    filer->readInt32(&unused);
    return Drft::eOk;
}

Drft::ErrorStatus C_KV_Frame::dwgOutFields(DrDbDwgFiler* filer) const
{
    assertReadEnabled();
    if (const Drft::ErrorStatus status = DrDbEntity::dwgOutFields(filer))
        return status;
    // Written first because dwgInFields decides by it whether to read on. A changed field order or
    // type needs the same change there.
    filer->writeInt32(kRecordVersion);
    filer->writePoint3d(m_origin);
    filer->writeDouble(m_first);
    filer->writeDouble(m_second);
    filer->writeVector3d(m_xAxis);
    filer->writeVector3d(m_zAxis);
    filer->writeDouble(m_third);
    filer->writeInt16(m_firstShort);
    filer->writeInt16(m_secondShort);
    filer->writeInt32(m_long);
    filer->writeBool(m_flag);
    filer->writeString(m_text);
    // The word readers skip after the text.
    filer->writeInt32(0);
    // The single writes are not checked one by one; the filer's status answers for them together.
    return filer->filerStatus();
}
