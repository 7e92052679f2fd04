// What segyio, the independent reader, reads of a SEG-Y file: the trace
// count, the CDP words and every sample as a float.
#ifndef VEMLOR_TESTS_SEGYIOREAD_H
#define VEMLOR_TESTS_SEGYIOREAD_H

#include <segyio/segy.h>

#include <string>
#include <vector>

struct SegyioTraces {
    int nt = -1;  // -2 when a trace could not be read
    std::vector<int> cdp;
    std::vector<float> smp;
};

// The traces of the file at path, of byte order flag (1 big-endian), sample
// format fmt and ns samples.
inline SegyioTraces segyioRead(const std::string& path, int flag, int fmt, int ns)
{
    SegyioTraces o;
    segy_file* fp = segy_open(path.c_str(), "rb");
    if (!fp)
        return o;
    std::vector<char> bin(static_cast<size_t>(segy_binheader_size()));
    if (segy_set_format(fp, flag ? fmt : (fmt | SEGY_LSB)) == SEGY_OK && segy_binheader(fp, bin.data()) == SEGY_OK) {
        const long trace0 = segy_trace0(bin.data());
        const int trsize = segy_trsize(fmt, ns);
        int nt = 0;
        if (segy_traces(fp, &nt, trace0, trsize) == SEGY_OK) {
            o.nt = nt;
            std::vector<char> th(SEGY_TRACE_HEADER_SIZE);
            std::vector<float> s(static_cast<size_t>(ns));
            for (int i = 0; i < nt; ++i) {
                int32_t v = 0;
                if (segy_traceheader(fp, i, th.data(), trace0, trsize) != SEGY_OK ||
                    segy_get_field(th.data(), SEGY_TR_ENSEMBLE, &v) != SEGY_OK ||
                    segy_readtrace(fp, i, s.data(), trace0, trsize) != SEGY_OK ||
                    segy_to_native(fmt, ns, s.data()) != SEGY_OK) {
                    o.nt = -2;
                    break;
                }
                o.cdp.push_back(v);
                o.smp.insert(o.smp.end(), s.begin(), s.end());
            }
        }
    }
    segy_close(fp);
    return o;
}

#endif
