#pragma once
// What a reactor of the notification bus tells the raiser of an event about one object:
// messages, details and an edit status. Packets about the same object merge.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

#include <cstdint>

class VEXI_IB_API VexiMessagePacket {
public:
    VexiMessagePacket();
    explicit VexiMessagePacket(const DrDbObjectId& id);

    DrDbObjectId id() const { return m_id; }
    VexErrorCode setId(const DrDbObjectId& id);
    int32_t editStatus() const { return m_editStatus; }
    // 1 clears the status to 0; otherwise the value replaces a status of 1 and is ORed into
    // any other. 0.
    VexErrorCode setEditStatus(Vexi::EditStatus status);
    DrArray<VexiRmCString> messages() const { return m_messages; }
    DrArray<VexiRmCString> details() const { return m_details; }
    // Appends the text; 23 (and nothing appended) when an equal text is there already.
    VexErrorCode appendMessage(const VexiRmCString& text);
    VexErrorCode appendDetails(const VexiRmCString& text);
    // For a packet about the same object: its messages and details appended (each text
    // once) and its edit status ORed in. A packet about another object changes nothing.
    VexiMessagePacket& operator+=(const VexiMessagePacket& other);
    // About the same object.
    bool operator==(const VexiMessagePacket& other) const { return m_id == other.m_id; }

private:
    DrDbObjectId m_id;
    DrArray<VexiRmCString> m_messages{0, 8};
    DrArray<VexiRmCString> m_details{0, 8};
    int32_t m_editStatus = 1;
};
