// planora's display of an image placed 200,000 times, each instance below a pixel: a
// 400 x 300 RGB TIFF in a block, one drawing unit a pixel, referred to at a fifth of its
// size on a grid 100 units apart (500 x 400 references), and the same count through three
// levels of blocks (a row of 20 references, a tile of 20 rows, 500 tiles), shown at SCALE
// 0.01. Ours: the raster engine (ENGINE); the peer: the enabler's own full display, and
// QUICK beside it. Each run checks that the image loaded (planora says nothing on standard
// error). Each run is a process of its own; its processor time ("cpu ms") less
// that of the same run without the display (the drawing read, nothing shown) is the
// display's. A table of ENGINE and QUICK over the full display closes the run: the engine
// works each instance's pixels and reads the image once, as the full display does.
#include "bench/bench_support.h"
#include "bench/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr int kImageWidth = 400, kImageHeight = 300;
const char* const kLayouts[] = {"grid", "blocks"};
const char* const kHow[] = {"", " QUICK", " ENGINE", "none"};
const char* const kHowNames[] = {"full", "QUICK", "ENGINE", "read only"};

std::string hex(unsigned long long value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%llX", value);
    return text;
}

// An exchange text as its lines: group code, value, group code, value ...
using Lines = std::vector<std::string>;

Lines linesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    Lines lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The index of the object of the class whose handle is the one given.
size_t objectAt(const Lines& lines, const std::string& className, const std::string& handle)
{
    for (size_t i = 0; i + 3 < lines.size(); i += 2)
        if (lines[i] == "0" && lines[i + 1] == className && lines[i + 2] == "5" && lines[i + 3] == handle)
            return i;
    throw std::runtime_error("no " + className + " " + handle + " in the drawing");
}

size_t objectEnd(const Lines& lines, size_t at)
{
    size_t end = at + 2;
    while (end < lines.size() && lines[end] != "0")
        end += 2;
    return end;
}

// The value after the group code, from the object at on.
size_t valueAt(const Lines& lines, size_t at, const std::string& code)
{
    for (size_t i = at + 2; i + 1 < lines.size() && lines[i] != "0"; i += 2)
        if (lines[i] == code)
            return i + 1;
    throw std::runtime_error("no group " + code);
}

// The drawings, written once: the image, a drawing of the block that holds it and one
// reference to it (planora's, read back as exchange text), and from it the drawing of the
// grid and the drawing of nested blocks.
class Drawings {
public:
    Drawings() : folder(makeBenchFolder("engine-instances"))
    {
        writeImage(folder + "/img.tif");
        std::ofstream(folder + "/base.txt") << "APPLOAD VexiIb\nIMAGEATTACH img.tif 0,0 1\nSAVEAS one.pld\nNEW\n"
                                               "XREF ATTACH one.pld 0,0 0.2\nXREF BIND one\nPLXOUT base.plx\n"
                                               "SAVEAS base.pld\nQUIT\n";
        if (std::system(("cd '" + folder + "' && '" VEXI_PLANORA "' < base.txt > /dev/null").c_str()) != 0)
            throw std::runtime_error("planora wrote no drawing");
        build(linesOf(folder + "/base.plx"));
    }
    ~Drawings()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    Drawings(const Drawings&) = delete;
    Drawings& operator=(const Drawings&) = delete;

    std::string folder;

private:
    static void writeImage(const std::string& path)
    {
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        if (!tif)
            throw std::runtime_error("no image written");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kImageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kImageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<unsigned char> row(3 * kImageWidth);
        for (int y = 0; y < kImageHeight; ++y) {
            for (int x = 0; x < kImageWidth; ++x) {
                row[3 * x] = static_cast<unsigned char>(x * 7 + y * 3);
                row[3 * x + 1] = static_cast<unsigned char>(y * 53 + 40);
                row[3 * x + 2] = static_cast<unsigned char>(x * 101 + 80);
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFClose(tif);
    }

    // References placed (x, y pairs) to a block, as objects of the owner record.
    struct Placed {
        std::string block;
        std::vector<std::pair<int, int>> at;
    };

    void build(const Lines& base)
    {
        // The handle seed is the value after the header's first group 5; the base drawing's
        // one reference lies in model space, to block "one".
        size_t seedAt = 0;
        while (seedAt + 1 < base.size() && base[seedAt] != "5")
            seedAt += 2;
        const unsigned long long seed = std::stoull(base.at(seedAt + 1), nullptr, 16);
        size_t reference = 0;
        for (size_t i = 0; i + 1 < base.size(); i += 2)
            if (base[i] == "0" && base[i + 1] == "DrDbBlockReference")
                reference = i;
        const std::string modelSpace = base[valueAt(base, reference, "330")];
        const std::string one = base[valueAt(base, reference, "340")];

        std::vector<std::pair<int, int>> grid;
        for (int j = 0; j < 400; ++j)
            for (int i = 0; i < 500; ++i)
                grid.push_back({100 * i + i * 37 % 23, 100 * j + j * 53 % 19});
        write(folder + "/grid.plx", base, seed, modelSpace, reference, {}, {one, grid});

        std::vector<std::pair<int, int>> row, tile, tiles;
        for (int i = 0; i < 20; ++i) {
            row.push_back({100 * i + i * 37 % 23, 0});
            tile.push_back({0, 100 * i + i * 53 % 19});
        }
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 25; ++i)
                tiles.push_back({2000 * i + 7 * j, 2000 * j + 11 * i});
        write(folder + "/blocks.plx", base, seed, modelSpace, reference,
              {{"row", {one, row}}, {"tile", {"row", tile}}}, {"tile", tiles});
    }

    // The base drawing with new block records (name, what each holds: references to a block
    // named, or to "one" by its handle) and model space's references in place of its one.
    void write(const std::string& file, Lines lines, unsigned long long seed, const std::string& modelSpace,
               size_t reference, const std::vector<std::pair<std::string, Placed>>& blocks, const Placed& model)
    {
        const std::string one = lines[valueAt(lines, reference, "340")];
        const size_t referenceEnd = objectEnd(lines, reference);
        const Lines referenceText(lines.begin() + long(reference), lines.begin() + long(referenceEnd));
        std::map<std::string, std::string> recordOf;
        for (const auto& [name, placed] : blocks)
            recordOf[name] = hex(seed++);
        const size_t oneRecord = objectAt(lines, "DrDbBlockTableRecord", one);
        const Lines recordText(lines.begin() + long(oneRecord), lines.begin() + long(objectEnd(lines, oneRecord)));
        std::ostringstream added;
        // A reference's text with its handle, owner, block and place.
        auto references = [&](const std::string& owner, const Placed& placed, Lines& list) {
            const std::string block = recordOf.count(placed.block) ? recordOf[placed.block] : placed.block;
            for (const auto& [x, y] : placed.at) {
                Lines text = referenceText;
                const std::string handle = hex(seed++);
                text[3] = handle;
                text[valueAt(text, 0, "330")] = owner;
                text[valueAt(text, 0, "340")] = block;
                text[valueAt(text, 0, "10")] = std::to_string(x);
                text[valueAt(text, 0, "20")] = std::to_string(y);
                // The image's block keeps the base reference's scale; blocks of references, 1.
                if (block != one)
                    text[valueAt(text, 0, "41")] = text[valueAt(text, 0, "42")] = text[valueAt(text, 0, "43")] = "1";
                list.insert(list.end(), {"360", handle});
                for (const std::string& line : text)
                    added << line << '\n';
            }
        };
        for (const auto& [name, placed] : blocks) {
            Lines record = recordText, list;
            record[3] = recordOf[name];
            record[valueAt(record, 0, "2")] = name;
            references(recordOf[name], placed, list);
            const size_t entities = valueAt(record, 0, "90");
            record.erase(record.begin() + long(entities + 1), record.end());
            record[entities] = std::to_string(list.size() / 2);
            record.insert(record.end(), list.begin(), list.end());
            for (const std::string& line : record)
                added << line << '\n';
        }
        Lines modelList;
        references(modelSpace, model, modelList);
        // The block records listed in the block table, model space's references in its
        // record, the new objects after the base's reference, which goes.
        const size_t table = objectAt(lines, "DrDbBlockTable", "1");
        const size_t count = valueAt(lines, table, "90");
        Lines listed;
        for (const auto& [name, placed] : blocks)
            listed.insert(listed.end(), {"360", recordOf[name]});
        lines.erase(lines.begin() + long(reference), lines.begin() + long(referenceEnd));
        const size_t records = std::stoul(lines[count]);
        lines.insert(lines.begin() + long(count + 1 + 2 * records), listed.begin(), listed.end());
        lines[count] = std::to_string(records + blocks.size());
        const size_t space = objectAt(lines, "DrDbBlockTableRecord", modelSpace);
        const size_t spaceCount = valueAt(lines, space, "90");
        lines.erase(lines.begin() + long(spaceCount + 1), lines.begin() + long(spaceCount + 3));
        lines[spaceCount] = std::to_string(modelList.size() / 2);
        lines.insert(lines.begin() + long(spaceCount + 1), modelList.begin(), modelList.end());
        size_t seedAt = 0;
        while (lines[seedAt] != "5")
            seedAt += 2;
        lines[seedAt + 1] = hex(seed);
        std::ofstream out(file, std::ios::binary);
        size_t end = 0;
        while (end + 1 < lines.size() && !(lines[end] == "0" && lines[end + 1] == "EOF"))
            end += 2;
        for (size_t i = 0; i < end; ++i)
            out << lines[i] << '\n';
        out << added.str();
        for (size_t i = end; i < lines.size(); ++i)
            out << lines[i] << '\n';
    }
};

Drawings& drawings()
{
    static Drawings made;
    return made;
}

// Whether the PNG file's size lies within six pixels of the one given.
bool pictureIsAbout(const std::string& file, int width, int height)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header))
        return false;
    auto at = [&](int i) { return int(header[i]) << 24 | int(header[i + 1]) << 16 | int(header[i + 2]) << 8 | header[i + 3]; };
    return std::abs(at(16) - width) <= 6 && std::abs(at(20) - height) <= 6;
}

// Arguments: layout (grid, blocks), how (full, QUICK, ENGINE, the drawing read only).
void Planora(benchmark::State& state)
{
    Drawings& d = drawings();
    const auto layout = size_t(state.range(0)), how = size_t(state.range(1));
    const std::string script = d.folder + "/display" + std::to_string(layout) + std::to_string(how) + ".txt";
    {
        std::ofstream out(script);
        out << "APPLOAD VexiIb\nPLXIN " << kLayouts[layout] << ".plx\nIMAGEFRAME 0\n";
        if (how != 3)
            out << "DISPLAY shown.png SCALE 0.01" << kHow[how] << "\n";
        out << "QUIT DISCARD\n";
    }
    double cpu = 0;
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove(d.folder + "/shown.png", ignored);
        const double before = childrenSeconds();
        if (childPeakMb("cd '" + d.folder + "' && '" VEXI_PLANORA "' < '" + script + "' > /dev/null 2> said.txt") < 0) {
            state.SkipWithError("planora failed");
            return;
        }
        cpu = childrenSeconds() - before;
        // A drawing whose image did not load shows nothing and measures nothing: planora
        // says why on standard error.
        if (std::ifstream said(d.folder + "/said.txt"); said.peek() != std::ifstream::traits_type::eof()) {
            state.SkipWithError("planora did not show the image: see said.txt");
            return;
        }
        state.SetIterationTime(cpu);
        // Both layouts cover about 500 x 400 pixels.
        if (how != 3 && !pictureIsAbout(d.folder + "/shown.png", 500, 400)) {
            state.SkipWithError("the picture is not the drawing's");
            return;
        }
    }
    state.counters["cpu ms"] = 1000 * cpu;
}

void arguments(benchmark::internal::Benchmark* b)
{
    for (int layout = 0; layout < 2; ++layout)
        for (int how = 0; how < 4; ++how)
            b->Args({layout, how});
}

BENCHMARK(Planora)->Apply(arguments)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

class DisplayReporter : public PeakKeepingReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nprocessor seconds of the display (the run less the drawing read), and over the full "
                    "display\n%-8s %8s %8s %8s %10s %10s\n",
                    "layout", "full", "QUICK", "ENGINE", "QUICK/full", "ENGINE/full");
        for (int layout = 0; layout < 2; ++layout) {
            double shown[3];
            const double read = cpuOf(layout, 3);
            for (int how = 0; how < 3; ++how)
                shown[how] = std::max(cpuOf(layout, how) - read, 0.0) / 1000;
            if (shown[0] <= 0)
                continue;
            std::printf("%-8s %8.2f %8.2f %8.2f %10.2f %10.2f\n", kLayouts[layout], shown[0], shown[1], shown[2],
                        shown[1] / shown[0], shown[2] / shown[0]);
        }
    }

private:
    double cpuOf(int layout, int how) const
    {
        const std::string name =
            "Planora/" + std::to_string(layout) + "/" + std::to_string(how) + "/iterations:1/manual_time";
        const double median = childCpuOf(name + "_median");
        return median > 0 ? median : childCpuOf(name);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    DisplayReporter reporter;
    return runBenchmarks(argc, argv, reporter, [] { drawings(); });
}
