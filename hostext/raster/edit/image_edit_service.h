#pragma once
// Every change to an image's pixels goes through an edit session: it names one image
// entity (an image edit) or one image definition (a definition edit), asks the product's
// modules on the notification bus whether the edit may start, hands out the image to
// change, and at the end commits the change or puts the image back as it was. When the
// entity's definition is shared, by other entities or by another definition of the same
// file in any open drawing, the edit works on a copy and the commit gives the entity a
// definition of its own, whose pixels the host application saves to a new file.
#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"
#include "hostext/export.h"
#include "hostext/framework/vexi/vexi.h"
#include "hostext/raster/objects/image_write_info.h"
#include "imaging/core/values/region.h"
#include "kernel/draw/error_code.h"
#include "strings/vexi_rm_cstring.h"

class DrDbDatabase;
class DrDbRasterImage;
class DrDbRasterImageDef;
namespace Pixa {
class Image;
}

class VEXI_IB_API VexiImageEditService {
public:
    VexiImageEditService(const VexiRmCString& appName, Vexi::EditType editType);
    VexiImageEditService(const VexiRmCString& appName, const DrDbObjectId& imageId, Vexi::EditType editType);
    // An edit still active is aborted.
    ~VexiImageEditService();
    VexiImageEditService(const VexiImageEditService&) = delete;
    VexiImageEditService& operator=(const VexiImageEditService&) = delete;

    // The setters of ids and name refuse with -54 while an edit is active.
    VexErrorCode setImageId(const DrDbObjectId& id);
    // A definition edit: 16 for a null id. Such an edit never splits the definition.
    VexErrorCode setImageDefId(const DrDbObjectId& id);
    // An empty name keeps the one stored.
    VexErrorCode setAppName(const VexiRmCString& name);
    VexErrorCode setEditType(Vexi::EditType type, bool on);
    VexErrorCode setPreventDefSplit(bool prevent);

    DrDbObjectId imageId() const { return m_imageId; }
    DrDbObjectId imageDefId() const { return m_imageDefId; }
    VexiRmCString appName() const { return m_appName; }
    bool preventDefSplit() const { return m_preventSplit; }
    bool isEditTypeSet(Vexi::EditType type) const { return (m_editType & type) != 0; }

    // 0 and the image to change; -54 while an edit is active, -4 when a reactor vetoed the
    // begin, 15 when an object does not open, -17 when no image can be handed out.
    VexErrorCode prepareForEdit(Pixa::Image*& image);
    // The changed region; size (-1, -1) when it is not known.
    VexErrorCode commitEdit(const Pixa::Size& size, const Pixa::Offset& offset);
    // The whole image as it was before the edit.
    VexErrorCode commitEdit();
    VexErrorCode abortEdit();

    bool needDefSplit();
    bool needDefSplit(DrDbRasterImage* image);
    bool hasCopiesInOtherDrawings(DrDbRasterImageDef* definition);
    static bool hasCopiesInOtherDrawings(const DrDbObjectId& definitionId, const VexiRmCString& fileName);
    void modifyEmbeddedImage(const DrDbObjectId& id);

private:
    void resetForNewEdit();
    VexErrorCode prepareDefEdit(Pixa::Image*& image);
    VexErrorCode prepareImageEdit(Pixa::Image*& image);
    VexErrorCode commitDefEdit();
    VexErrorCode commitImageEdit(const Pixa::Size& size, const Pixa::Offset& offset);
    // The backup goes and the session is idle again: the commit's result.
    VexErrorCode endCommit(VexErrorCode result);
    VexErrorCode commitSplitImageEdit(const Pixa::Size& size, const Pixa::Offset& offset);
    VexErrorCode splitDrDbRasterImageDef(Pixa::Image* image);
    // Gives the entity its old definition back after the host application refused the
    // new file: the new definition goes.
    void undoSplit(const DrDbObjectId& oldDefinitionId);
    bool sendBeginReactorNotification();
    void sendEndReactorNotification(bool aborted, const Pixa::Size& size, const Pixa::Offset& offset);
    // Ends a failed preparation: the aborted end notification, inactive, the code.
    VexErrorCode failPreparation(VexErrorCode code);
    void deleteEditImages();

    static bool scanSession(DrDbDatabase* database, DrArray<DrDbObjectId>& ids);
    static bool findFilename(const DrDbObjectId& definitionId, const DrArray<DrDbObjectId>& ids,
                             const VexiRmCString& fileName);
    // Whether another definition of the file stands in any drawing the host application
    // has open; false when it names none.
    static bool fileUsedElsewhere(const DrDbObjectId& definitionId, const VexiRmCString& fileName);

    DrDbObjectId m_imageId;
    DrDbObjectId m_imageDefId;
    bool m_splitNeeded = false;
    bool m_preventSplit = false;
    bool m_active = false;
    bool m_copiesElsewhere = false;
    Pixa::Image* m_backup = nullptr;
    Pixa::Size m_sizeBefore;
    Pixa::Image* m_editImage = nullptr;
    int32_t m_editType = 0;
    VexiImageWriteInfo m_writeInfo;
    VexiRmCString m_appName;
};

// The module's application name, which edit sessions pass to the bus; empty while the
// module has no application.
VEXI_IB_API VexiRmCString vexiEditAppName();
