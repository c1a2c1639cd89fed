#pragma once
// Images the edits changed, written to files of their own when their drawing, or a copy of
// it, is written to file.
#include <string>
#include <vector>

#include "host/base/dr_array.h"
#include "host/drdb/object_id.h"

class DrDbDatabase;
class DrDbNamesInFile;

namespace planoraedit {

// Before a drawing file is written (the drawing saved, a copy of it, or of the entities
// (null: all) with the images they show): each image definition whose image was changed
// since it was loaded (or whose file, made by a save, has gone meanwhile) is written as a
// TIFF beside the file, named after the file and the definition (numbered when another file
// has the name), and the file written names it through names, from its own folder: the
// file shows the image as it is now, the file it came from stays as it was, and what the
// image hides the TIFF hides. A definition whose file a save or copy written under another
// name made gets a name of the file's own for it too (a second link, or a copy): each
// drawing file written names only such files of its own. False, with what failed told in
// problems, when one could not be written (none of them is then): the drawing file must
// not be written. editedImagesWritten follows, whatever became of the write: a saved
// drawing names the TIFFs from then on, and those they replace go (readReplacedDrawing); a
// copy's leave the drawing's definitions with their files and their changes (a later save
// writes them for the drawing); the TIFFs of a file not written go.
bool writeEditedImages(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                       DrDbNamesInFile& names, std::vector<std::string>& problems);
// Before a save writes its images, once its turn at the drawing file has come: what the
// file it replaces names, read, so that the save takes away the TIFFs of the images it
// writes anew that were this drawing's own.
void readReplacedDrawing(DrDbDatabase* db, const std::string& file);
enum class WrittenFor { nothing, copy, savedDrawing };
void editedImagesWritten(WrittenFor what, std::vector<std::string>& problems);

}  // namespace planoraedit
