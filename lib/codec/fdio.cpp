#include "fdio.h"

#include <unistd.h>

#include <cerrno>

namespace {

// op is called again for what is left until all n bytes are moved, it fails
// or it moves nothing; done is where the next call starts.
template <class Byte, class Op>
long long transferAll(Byte* p, long long n, Op op)
{
    long long done = 0;
    while (done < n) {
        const ssize_t r = op(p + done, size_t(n - done), done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += r;
    }
    return done;
}

} // namespace

namespace fdio {

long long preadAll(int fd, void* buf, long long n, long long off)
{
    return transferAll(static_cast<char*>(buf), n,
                       [fd, off](char* p, size_t k, long long done) { return ::pread(fd, p, k, off_t(off + done)); });
}

long long pwriteAll(int fd, const void* buf, long long n, long long off)
{
    return transferAll(static_cast<const char*>(buf), n, [fd, off](const char* p, size_t k, long long done) {
        return ::pwrite(fd, p, k, off_t(off + done));
    });
}

size_t readAll(int fd, void* buf, size_t n)
{
    return size_t(transferAll(static_cast<char*>(buf), (long long)n,
                              [fd](char* p, size_t k, long long) { return ::read(fd, p, k); }));
}

bool writeAll(int fd, const void* buf, size_t n)
{
    return transferAll(static_cast<const char*>(buf), (long long)n, [fd](const char* p, size_t k, long long) {
               return ::write(fd, p, k);
           }) == (long long)n;
}

} // namespace fdio
