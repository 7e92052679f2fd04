// Whole transfers: pieces that arrive or leave a few at a time are joined,
// and a file that ends early gives what it holds.
#include "fdio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::vector<char> pattern(size_t n)
{
    std::vector<char> v(n);
    for (size_t k = 0; k < n; ++k)
        v[k] = char(k * 7 + k / 251);
    return v;
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe()
    {
        for (int d : fd)
            if (d >= 0)
                ::close(d);
    }
    void closeEnd(int k)
    {
        ::close(fd[k]);
        fd[k] = -1;
    }
};

TEST(FdIo, AReadCollectsPiecesThatArriveApart)
{
    Pipe p;
    const std::vector<char> data = pattern(3000);
    std::thread writer([&] {
        for (size_t at = 0; at < data.size(); at += 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(::write(p.fd[1], data.data() + at, 1000), 1000);
        }
        p.closeEnd(1);
    });
    std::vector<char> got(4000, 0);
    // Asked for more than will come: all that came, up to the end.
    EXPECT_EQ(fdio::readAll(p.fd[0], got.data(), got.size()), data.size());
    writer.join();
    got.resize(data.size());
    EXPECT_EQ(got, data);
}

TEST(FdIo, AWriteCutShortByASignalGoesOnToTheEnd)
{
    // Without restarting, a write blocked on a full pipe returns what it
    // wrote when the signal comes.
    struct sigaction sa = {}, old = {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);
    Pipe p;
    const std::vector<char> data = pattern(1 << 20);
    std::vector<char> got(data.size() + 1, 0);
    size_t read = 0;
    const pthread_t writer = ::pthread_self();
    // Drained to the end whatever the writer does, so that a short write
    // fails the checks instead of leaving the writer blocked.
    std::thread reader([&] {
        // Signalled once the pipe is full, so that the write is blocked in
        // the middle of its data (bounded: 10 s).
        const int room = ::fcntl(p.fd[0], F_GETPIPE_SZ);
        int queued = 0;
        for (int k = 0; k < 10000 && ::ioctl(p.fd[0], FIONREAD, &queued) == 0 && queued < room; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(queued, room);
        ::pthread_kill(writer, SIGUSR1);
        ssize_t r;
        while ((r = ::read(p.fd[0], got.data() + read, got.size() - read)) > 0)
            read += size_t(r);
    });
    EXPECT_TRUE(fdio::writeAll(p.fd[1], data.data(), data.size()));
    p.closeEnd(1);
    reader.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_EQ(read, data.size());
    got.resize(read);
    EXPECT_EQ(got, data);
}

TEST(FdIo, PositionedTransfersStopAtTheEndOfTheFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("f").toStdString();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> data = pattern(100);
    EXPECT_EQ(fdio::pwriteAll(fd, data.data(), 100, 20), 100);
    std::vector<char> got(200, 'Z');
    EXPECT_EQ(fdio::preadAll(fd, got.data(), 200, 70), 50);
    EXPECT_EQ(std::vector<char>(got.begin(), got.begin() + 50), std::vector<char>(data.begin() + 50, data.end()));
    EXPECT_EQ(got[50], 'Z');
    EXPECT_EQ(fdio::preadAll(fd, got.data(), 10, 500), 0);
    ::close(fd);

    // Nothing moves through a descriptor that cannot write.
    const int ro = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    EXPECT_FALSE(fdio::writeAll(ro, data.data(), data.size()));
    EXPECT_EQ(fdio::pwriteAll(ro, data.data(), 10, 0), 0);
    ::close(ro);
}

} // namespace
