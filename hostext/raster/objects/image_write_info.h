#pragma once
// Where a split image is saved: the edit session fills it in, the host application
// services that choose and write the new file read it.
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "strings/vexi_rm_cstring.h"

class VEXI_IB_API VexiImageWriteInfo {
public:
    VexiImageWriteInfo() = default;
    explicit VexiImageWriteInfo(DrDbObjectId imageDefId) : m_imageDefId(imageDefId) {}

    DrDbObjectId imageDefId() const { return m_imageDefId; }
    VexErrorCode setImageDefId(DrDbObjectId id);
    VexiRmCString fileName() const { return m_fileName; }
    VexErrorCode setFileName(const VexiRmCString& name);
    VexiRmCString encodingMethod() const { return m_encodingMethod; }
    VexErrorCode setEncodingMethod(const VexiRmCString& name);
    VexiRmCString format() const { return m_format; }
    VexErrorCode setFormat(const VexiRmCString& name);
    Vexi::DataOrganization dataOrganization() const { return m_dataOrganization; }
    VexErrorCode setDataOrganization(Vexi::DataOrganization organization);

private:
    DrDbObjectId m_imageDefId;
    VexiRmCString m_fileName;
    VexiRmCString m_encodingMethod;
    VexiRmCString m_format;
    Vexi::DataOrganization m_dataOrganization = Vexi::DataOrganization(0);
};
