// The memory a drawing of many proxies takes beside the size of its text: objects of a class
// nobody registered, one hundred thousand of them in a dictionary, each with a text of its
// own. planora reads them from exchange text ("Ours/read"), and then shows, saves, opens,
// writes out and writes a block of them ("Ours/commands"); ezdxf reads the same objects,
// of a custom class of its own CLASSES section, from DXF ("Ezdxf/read"). Each is a process
// of its own; "peak MB" is its peak resident size, and "bytes per text byte" what it holds
// at its peak beyond what the same program holds with an empty drawing, for each byte of
// the text it read. A table of ours over ezdxf closes the run. "Ours/rounds" opens an empty
// drawing, reads the proxies into it and closes it, again and again in one process (2 and
// 20 rounds): a closed drawing gives back what it held, so that 20 rounds take the peak
// memory and the processor time a round of 2; their ratios close the run too.
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr int kProxies = 100000;

std::string hex(unsigned long long value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%llX", value);
    return text;
}

std::string slurp(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The drawings, written once: the exchange text of a new drawing from planora, the
// proxies added to it; and ezdxf's own new drawing, the same proxies added to it.
class Drawings {
public:
    Drawings() : folder(makeBenchFolder("proxies"))
    {
        const std::string empty = folder + "/empty.plx";
        if (std::system(("cd '" + folder + "' && printf 'PLXOUT empty.plx\\nSAVEAS empty.pld\\nQUIT\\n' | '" VEXI_PLANORA
                         "' > /dev/null")
                            .c_str()) != 0)
            throw std::runtime_error("planora wrote no drawing");
        std::ofstream(folder + "/empty.txt") << "QUIT\n";
        std::ofstream(folder + "/read.txt") << "PLXIN proxies.plx\nQUIT DISCARD\n";
        std::ofstream(folder + "/commands.txt") << "PLXIN proxies.plx\nDISPLAY shown.png\nSAVEAS saved.pld\n"
                                                   "OPEN saved.pld\nPLXOUT again.plx\nWBLOCK whole.pld\nQUIT\n";
        plxBytes = writeProxies(slurp(empty), folder + "/proxies.plx");
        std::ofstream(folder + "/dxf.py") << kDxfWriter;
        if (std::system(("/usr/bin/python3 '" + folder + "/dxf.py' " + std::to_string(kProxies) + " '" + folder +
                         "/proxies.dxf' && /usr/bin/python3 '" + folder + "/dxf.py' 0 '" + folder + "/empty.dxf'")
                            .c_str()) != 0)
            throw std::runtime_error("ezdxf wrote no drawing");
        dxfBytes = double(std::filesystem::file_size(folder + "/proxies.dxf"));
    }
    ~Drawings()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    double plxBytes = 0, dxfBytes = 0;

private:
    // The text with a dictionary "PROXIES" of the proxies in the named objects; its size.
    static double writeProxies(std::string text, const std::string& file)
    {
        size_t seedAt = 0;
        for (int line = 0; line < 7; ++line)
            seedAt = text.find('\n', seedAt) + 1;
        const unsigned long long holder = std::stoull(text.substr(seedAt, text.find('\n', seedAt) - seedAt), nullptr, 16);
        std::string entries, objects;
        for (int k = 0; k < kProxies; ++k) {
            entries += "3\nP" + std::to_string(k) + "\n350\n" + hex(holder + 1 + k) + "\n";
            objects += "0\nVexiTestProxy\n5\n" + hex(holder + 1 + k) + "\n330\n" + hex(holder) + "\n1\nproxy data\n";
        }
        text.replace(seedAt, text.find('\n', seedAt) - seedAt, hex(holder + 1 + kProxies));
        const std::string named = "0\nDrDbDictionary\n5\n5\n330\n0\n100\nDrDbDictionary\n280\n0\n";
        text.insert(text.find(named) + named.size(), "3\nPROXIES\n350\n" + hex(holder) + "\n");
        text.insert(text.find("0\nEOF\n"), "0\nDrDbDictionary\n5\n" + hex(holder) +
                                               "\n330\n5\n100\nDrDbDictionary\n280\n0\n" + entries + objects);
        std::ofstream(file, std::ios::binary) << text;
        return double(text.size());
    }

    // ezdxf's new drawing with the same dictionary and objects, of a class its CLASSES
    // section declares.
    static constexpr const char* kDxfWriter = R"(import ezdxf, io, sys
count, out = int(sys.argv[1]), sys.argv[2]
doc = ezdxf.new('R2010')
text = io.StringIO()
doc.write(text)
text = text.getvalue()
seed = int(doc.header['$HANDSEED'], 16)
holder, first = seed, seed + 1
at = text.index('  2\nCLASSES\n') + len('  2\nCLASSES\n')
text = text[:at] + '  0\nCLASS\n  1\nVEXITESTPROXY\n  2\nVexiTestProxy\n  3\nVexiTest\n 90\n0\n 91\n%d\n280\n0\n281\n0\n' % count + text[at:]
root = '  0\nDICTIONARY\n  5\n%s\n' % doc.rootdict.dxf.handle
at = text.index('\n', text.index('281\n', text.index(root)) + 4) + 1
text = text[:at] + '  3\nPROXIES\n350\n%X\n' % holder + text[at:]
objects = ['  0\nDICTIONARY\n  5\n%X\n330\n%s\n100\nAcDbDictionary\n281\n1\n' % (holder, doc.rootdict.dxf.handle)]
objects += ['  3\nP%d\n350\n%X\n' % (k, first + k) for k in range(count)]
objects += ['  0\nVEXITESTPROXY\n  5\n%X\n330\n%X\n  1\nproxy data\n' % (first + k, holder) for k in range(count)]
at = text.rindex('  0\nENDSEC\n')
text = text[:at] + ''.join(objects) + text[at:]
text = text.replace('$HANDSEED\n  5\n%X\n' % seed, '$HANDSEED\n  5\n%X\n' % (first + count))
open(out, 'w').write(text)
)";
};

Drawings& drawings()
{
    static Drawings made;
    return made;
}

std::map<std::string, double>& perTextByte()
{
    static std::map<std::string, double> figures;
    return figures;
}

// Runs the command and its empty twin; the peak of the command, and what it holds beyond
// the twin for each byte of text.
void measure(benchmark::State& state, const std::string& name, const std::string& command,
             const std::string& emptyCommand, double textBytes)
{
    double peak = 0, empty = 0;
    for (auto _ : state) {
        peak = childPeakMb(command);
        empty = childPeakMb(emptyCommand);
        if (peak < 0 || empty < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["peak MB"] = peak;
    state.counters["text MB"] = textBytes / (1 << 20);
    state.counters["bytes per text byte"] = (peak - empty) * (1 << 20) / textBytes;
    perTextByte()[name] = state.counters["bytes per text byte"];
}

void planoraRun(benchmark::State& state, const char* name, const char* script)
{
    Drawings& d = drawings();
    const std::string run = "cd '" + d.folder + "' && '" VEXI_PLANORA "' < ";
    measure(state, name, run + script + " > /dev/null", run + "empty.txt > /dev/null", d.plxBytes);
}

void OursRead(benchmark::State& state) { planoraRun(state, "Ours/read", "read.txt"); }
void OursCommands(benchmark::State& state) { planoraRun(state, "Ours/commands", "commands.txt"); }

struct Round {
    double peakMb = 0, secondsPerRound = 0;
};

std::map<int, Round>& rounds()
{
    static std::map<int, Round> figures;
    return figures;
}

// Argument: the rounds of OPEN, PLXIN and CLOSE.
void OursRounds(benchmark::State& state)
{
    Drawings& d = drawings();
    const int count = int(state.range(0));
    const std::string script = d.folder + "/rounds" + std::to_string(count) + ".txt";
    {
        std::ofstream out(script);
        for (int i = 0; i < count; ++i)
            out << "OPEN empty.pld\nPLXIN proxies.plx\nCLOSE\n";
        out << "QUIT\n";
    }
    Round figures;
    for (auto _ : state) {
        const double before = childrenSeconds();
        figures.peakMb = childPeakMb("cd '" + d.folder + "' && '" VEXI_PLANORA "' < '" + script + "' > /dev/null");
        figures.secondsPerRound = (childrenSeconds() - before) / count;
        if (figures.peakMb < 0) {
            state.SkipWithError("planora failed");
            return;
        }
    }
    state.counters["peak MB"] = figures.peakMb;
    state.counters["CPU s a round"] = figures.secondsPerRound;
    rounds()[count] = figures;
}

void EzdxfRead(benchmark::State& state)
{
    Drawings& d = drawings();
    const std::string read = "/usr/bin/python3 -c 'import ezdxf, sys; ezdxf.readfile(sys.argv[1])' '" + d.folder;
    measure(state, "Ezdxf/read", read + "/proxies.dxf'", read + "/empty.dxf'", d.dxfBytes);
}

}  // namespace

BENCHMARK(OursRead)->Name("Ours/read")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OursCommands)->Name("Ours/commands")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(EzdxfRead)->Name("Ezdxf/read")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OursRounds)->Name("Ours/rounds")->Arg(2)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& figures = perTextByte();
    const auto peer = figures.find("Ezdxf/read");
    if (peer != figures.end() && peer->second > 0) {
        std::printf("\nMemory beyond an empty drawing, for each byte of text, ours over ezdxf:\n");
        for (const char* ours : {"Ours/read", "Ours/commands"})
            if (const auto found = figures.find(ours); found != figures.end())
                std::printf("  %-14s %6.2f\n", ours, found->second / peer->second);
    }
    const auto few = rounds().find(2), many = rounds().find(20);
    if (few != rounds().end() && many != rounds().end() && few->second.peakMb > 0 && few->second.secondsPerRound > 0)
        std::printf("\n20 rounds of OPEN, PLXIN and CLOSE over 2: peak memory %.2f, processor time a round %.2f\n",
                    many->second.peakMb / few->second.peakMb,
                    many->second.secondsPerRound / few->second.secondsPerRound);
    return 0;
}
