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
// (null: all) with the images they show): each loaded image definition whose image was
// changed since it was loaded (or whose file has gone, which planora marks a change), is
// written as a TIFF
// beside the file, named after the file and the definition (numbered when another file has
// the name), and the file written names it through names, from its own folder: the file
// shows the image as it is now, the file it came from stays as it was, and what the image
// hides the TIFF hides. A TIFF is named only once it reads back whole. False, with what
// failed told in problems, when one could not be written (none of them is then): the
// drawing file must not be written. editedImagesWritten follows, whatever became of the
// write: a saved drawing names the TIFFs from then on; a copy's leave the drawing's
// definitions with their files and their changes (a later save writes them for the
// drawing); the TIFFs of a file not written go. No other file goes: the TIFFs earlier saves
// wrote stay, as any drawing may name them.
bool writeEditedImages(DrDbDatabase* db, const std::string& file, const DrArray<DrDbObjectId>* entities,
                       DrDbNamesInFile& names, std::vector<std::string>& problems);
enum class WrittenFor { nothing, copy, savedDrawing };
void editedImagesWritten(WrittenFor what, std::vector<std::string>& problems);

}  // namespace planoraedit
