// Shape fonts over any bytes: loaded whole, then every character value and a few strings
// played through the interpreter, horizontal and vertical.

#include "fuzz_file_p.h"

#include "host/drge/linear_ent3d.h"
#include "hostext/framework/stream/vexi_shx_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::InputFile input;
    input.write(data, size);
    VexiShxFontData font("");
    if (!font.loadShxFontFile(input.path().c_str()) && font.shapeCount() == 0)
        return 0;
    char all[256];
    for (int i = 0; i < 255; ++i)
        all[i] = char(i + 1);
    all[255] = '\0';
    for (int vertical = 0; vertical < 2; ++vertical) {
        for (const char* text : {static_cast<const char*>(all), "I", "AB"}) {
            DrArray<void*> segments;
            font.drawString(text, segments, vertical, 1.0);
            for (int i = 0; i < segments.length(); ++i)
                delete static_cast<DrGeLineSeg3d*>(segments[i]);
        }
    }
    return 0;
}
