#pragma once
// Images the edits changed, written to files of their own when their drawing is saved.
#include <string>
#include <vector>

class DrDbDatabase;

namespace planoraedit {

// Each image definition of the drawing whose image was changed since it was loaded is
// written as a TIFF beside the drawing's file, named after the drawing and the
// definition, and the definition then names that file: the saved drawing shows the image
// as it is now, the file it came from stays as it was, and what the image hides the file
// hides. What could not be written is told in problems; that definition keeps its file.
void saveEditedImages(DrDbDatabase* db, const std::string& drawingFile, std::vector<std::string>& problems);

}  // namespace planoraedit
