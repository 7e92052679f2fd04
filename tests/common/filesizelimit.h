// A file-size limit (ulimit -f) for the span of a scope. SIGXFSZ is ignored,
// as the program's start-up does (jobutil::keepRunningAtFileSizeLimit), so
// writes at or past the limit fail with EFBIG instead of ending the process.
#ifndef VEMLOR_TESTS_FILESIZELIMIT_H
#define VEMLOR_TESTS_FILESIZELIMIT_H

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        set = ::getrlimit(RLIMIT_FSIZE, &old) == 0;
        struct rlimit lim = old;
        lim.rlim_cur = rlim_t(bytes);
        set = set && ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
        EXPECT_TRUE(set) << "cannot set a file-size limit";
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (set)
            ::setrlimit(RLIMIT_FSIZE, &old);
        set = false;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit old {};
    bool set = false;
};

#endif
