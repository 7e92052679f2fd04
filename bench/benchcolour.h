// Our console reporters print colour as the library's own reporter would:
// as --benchmark_color asks, and with "auto" (the default) only on a colour
// terminal. A reporter built with the default options always prints colour
// escapes, whatever the flag says.
#ifndef VEMLOR_BENCHCOLOUR_H
#define VEMLOR_BENCHCOLOUR_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include <strings.h>
#include <unistd.h>

namespace vemlorbench {

// Call before benchmark::Initialize, which takes the flags out of argv.
inline benchmark::ConsoleReporter::OutputOptions consoleOptions(int argc, char** argv)
{
    std::string colour = "auto";
    const std::string flag = "--benchmark_color";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == flag) colour = "true";
        else if (a.compare(0, flag.size() + 1, flag + "=") == 0) colour = a.substr(flag.size() + 1);
    }
    bool on;
    if (colour == "auto") {
        const char* term = std::getenv("TERM");
        on = isatty(fileno(stdout)) && term && *term && std::string(term) != "dumb";
    } else {
        on = !colour.empty();
        for (const char* no : {"false", "no", "off", "0", "f", "n"})
            if (strcasecmp(colour.c_str(), no) == 0) on = false;
    }
    return on ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// A console reporter that also keeps each benchmark's wall time per
// iteration, in the benchmark's own unit, for the ratios printed after the run.
class WallTimes : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

// The same with each benchmark's processor time per iteration: on a machine
// shared with other work the wall time also counts the waits for a processor.
class CpuTimes : public benchmark::ConsoleReporter
{
public:
    using ConsoleReporter::ConsoleReporter;
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace vemlorbench

#endif
