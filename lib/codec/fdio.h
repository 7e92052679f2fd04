// Whole transfers on a descriptor. A read or write may move fewer bytes than
// asked, or none when a signal interrupts it; every reader and writer of
// files goes through these so that the retrying is written once.
#ifndef VEMLOR_FDIO_H
#define VEMLOR_FDIO_H

#include <cstddef>

namespace fdio {

// All n bytes at off, or fewer at the end of the file or on an error; the
// byte count moved.
long long preadAll(int fd, void* buf, long long n, long long off);
long long pwriteAll(int fd, const void* buf, long long n, long long off);

// The same at the descriptor's own position.
size_t readAll(int fd, void* buf, size_t n);
// Whether all n bytes were written.
bool writeAll(int fd, const void* buf, size_t n);

} // namespace fdio

#endif
