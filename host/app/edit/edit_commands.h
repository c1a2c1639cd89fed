#pragma once
// What planora-edit's commands share: handles as the user types them and the module's
// answers as the user reads them.
#include <string>
#include <vector>

#include "host/app/command_module.h"
#include "host/base/dr_array.h"
#include "host/drge/point3d.h"
#include "host/drdb/object_id.h"
#include "imaging/core/image/image.h"
#include "kernel/draw/error_code.h"

class DrDbDatabase;

namespace planoraedit {

// "COMMAND: done." on a line of its own; or the module's refusal of the entity's edit in
// words (why, or when it is empty what the code means for the entity), the code and its
// name after them.
planora::Answer report(const char* command, VexErrorCode code, const DrDbObjectId& entity,
                       const std::string& why = {});
// What the module's refusal of the entity's edit means, in words: the object is no image,
// its image is not loaded, or what the code says of the edit of a loaded one.
std::string refusalWords(const DrDbObjectId& entity, VexErrorCode code);
enum class ImageState { none, notLoaded, loaded };
// Whether the object is an image and its pixels are loaded; file, when given, gets the name
// of its file.
ImageState imageState(const DrDbObjectId& entity, std::string* file = nullptr);
// The object of the handle; false when no object of the drawing has it (the module's edits
// say what an object that is no image is to them).
bool objectOf(DrDbDatabase* db, const std::string& handle, DrDbObjectId& id);
// The refusal of a handle no object of the drawing has.
planora::Answer noObject(const std::string& handle);
// The pixels of the image the entity shows, sharing its tiles until an edit writes them;
// empty when it holds none (or is no image).
Pixa::Image imageOf(const DrDbObjectId& entity);
// Why an edit of the entity's image could not be saved, or nothing when it could: an edited
// image goes to a TIFF of its own when its drawing is saved, and the TIFF codec holds no
// floating-point bands, nor any custom image (CUSTOMATTACH's elevation grids and band
// sets, shown through colour maps that a TIFF read back as a standard image loses).
std::string unsavableOnceEdited(const DrDbObjectId& entity);
// Whether the object is a custom image (one of CUSTOMATTACH).
bool isCustomImage(const DrDbObjectId& entity);
// The refusal of an edit whose image could not be saved once edited.
extern const char* const kUnsavableOnceEdited;
// The refusal of an edit of a custom image, which could not be saved once edited.
extern const char* const kCustomUnsavableOnceEdited;

// The word in upper case, as commands and keywords are matched.
std::string upper(std::string word);
// The words from first on as points x,y of the drawing (z 0); false when one is none.
bool parsePoints(const std::vector<std::string>& words, size_t first, DrArray<DrGePoint3d>& points);

// The commands of the module's other files.
planora::Command imageCropCommand();
planora::Command imageRubCommand();
planora::Command imageDeskewCommand();
planora::Command imageRubberSheetCommand();
planora::Command colormapCommand();
planora::Command customAttachCommand();

}  // namespace planoraedit
