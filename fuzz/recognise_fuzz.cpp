// Arbitrary bytes, written to a temporary file, through the three recognisers.
#include "util2.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/vemlor-recognise-" + std::to_string(::getpid());
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    int flag = 0, framed = 0, junk = 0, cdp = 0;
    const int segy = is_segy_f(path.c_str(), flag, framed, junk);
    if (segy < 0 || segy > 2 || (segy == 0 && junk != 0) || junk < 0) std::abort();
    if (is_su_f(path.c_str(), flag) && flag != 0 && flag != 1) std::abort();
    is_cst_f(path.c_str(), cdp);
    // A SEG-Y layout's traces lie within the file, after its headers.
    const SeisLayout l = segy_layout(path.c_str());
    if ((l.kind == SeisSegy) != (segy != 0)) std::abort();
    if (l.kind == SeisSegy &&
        (l.traceSize <= 0 || l.firstTrace < 3600 + 3200LL * l.textExt.records || l.nt < 0 || l.jnk < 0 ||
         l.firstTrace + (long long)l.nt * l.traceSize + l.jnk != l.fileSize))
        std::abort();
    // Samples of the format's own size, or bytes for code 6.
    if (l.kind == SeisSegy && l.bytesPerSample != segy_sample_bytes(l.format) &&
        !(l.format == 6 && l.bytesPerSample == 1))
        std::abort();
    return 0;
}
