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

// Each image definition of the drawing whose image was changed since it was loaded is
// written as a TIFF beside the drawing's file, named after the drawing and the
// definition (numbered when another file has the name), and the definition then names
// that file: the saved drawing shows the image as it is now, the file it came from stays
// as it was, and what the image hides the file hides. False, with what failed told in
// problems, when one could not be written (none of them is then) or named: the drawing
// must not be saved.
bool saveEditedImages(DrDbDatabase* db, const std::string& drawingFile, std::vector<std::string>& problems);

// The same for a copy of the drawing, or of the entities (null: all) with the images they
// show, written to the file: the TIFFs go beside the copy, which names them through names,
// while the drawing's definitions keep their files and their changes (a later save writes
// them for the drawing). False as above: the copy must not be written. copiedEditedImages,
// after the write, takes the TIFFs away when the copy was not written.
bool copyEditedImages(DrDbDatabase* db, const std::string& copyFile, const DrArray<DrDbObjectId>* entities,
                      DrDbNamesInFile& names, std::vector<std::string>& problems);
void copiedEditedImages(DrDbDatabase* db, bool written, std::vector<std::string>& problems);

}  // namespace planoraedit
