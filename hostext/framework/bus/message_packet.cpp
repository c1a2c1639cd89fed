#include "hostext/framework/bus/message_packet.h"

namespace {

VexErrorCode appendOnce(DrArray<VexiRmCString>& texts, const VexiRmCString& text)
{
    for (const VexiRmCString& held : texts)
        if (held.Compare(text) == 0)
            return static_cast<VexErrorCode>(Drft::eDuplicateKey);
    texts.append(text);
    return eOk;
}

}  // namespace

VexiMessagePacket::VexiMessagePacket() = default;

VexiMessagePacket::VexiMessagePacket(const DrDbObjectId& id) : m_id(id) {}

VexErrorCode VexiMessagePacket::setId(const DrDbObjectId& id)
{
    m_id = id;
    return eOk;
}

VexErrorCode VexiMessagePacket::setEditStatus(Vexi::EditStatus status)
{
    if (status == 1)
        m_editStatus = 0;
    else if (m_editStatus == 1)
        m_editStatus = status;
    else
        m_editStatus |= status;
    return eOk;
}

VexErrorCode VexiMessagePacket::appendMessage(const VexiRmCString& text) { return appendOnce(m_messages, text); }

VexErrorCode VexiMessagePacket::appendDetails(const VexiRmCString& text) { return appendOnce(m_details, text); }

VexiMessagePacket& VexiMessagePacket::operator+=(const VexiMessagePacket& other)
{
    if (!(*this == other))
        return *this;
    // Copies first: a packet merged into itself must not walk lists that grow under it.
    const DrArray<VexiRmCString> messages = other.m_messages;
    const DrArray<VexiRmCString> details = other.m_details;
    for (const VexiRmCString& text : messages)
        appendMessage(text);
    for (const VexiRmCString& text : details)
        appendDetails(text);
    m_editStatus |= other.m_editStatus;
    return *this;
}
