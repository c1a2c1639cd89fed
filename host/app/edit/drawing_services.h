#pragma once
// What planora, as the host application, tells the host extension module about its
// drawings: a sentinel for each drawing, listing its image definitions and entities. The
// module writes the images' transparency colours into a drawing through them while it is
// saved or written as exchange text; a drawing read back has them turned into colours
// again here.
class DrDbDatabase;

namespace planoraedit {

// planora's services in place of the module's defaults while the module is loaded; the
// defaults again.
void installDrawingServices();
void removeDrawingServices();

// The transparency colours the drawing's images were written with, each turned back into
// its definition's colour and applied to the image; a record of an image that did not load
// stays in the drawing.
void restoreTransColors(DrDbDatabase* db);

}  // namespace planoraedit
