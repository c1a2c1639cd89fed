/*
 * Plain setters that store what they are given and answer eOk without testing it. A null id or an
 * empty name is kept as it comes, so eOk means stored and not valid.
 */
#include "hostext/raster/objects/image_write_info.h"

#include "kernel/draw/error_code.h"

VexErrorCode VexiImageWriteInfo::setImageDefId(DrDbObjectId id)
{
    m_imageDefId = id;
    return eOk;
}

VexErrorCode VexiImageWriteInfo::setFileName(const VexiRmCString& name)
{
    m_fileName = name;
    return eOk;
}

VexErrorCode VexiImageWriteInfo::setEncodingMethod(const VexiRmCString& name)
{
    m_encodingMethod = name;
    return eOk;
}

VexErrorCode VexiImageWriteInfo::setFormat(const VexiRmCString& name)
{
    m_format = name;
    return eOk;
}

VexErrorCode VexiImageWriteInfo::setDataOrganization(Vexi::DataOrganization organization)
{
    m_dataOrganization = organization;
    return eOk;
}
