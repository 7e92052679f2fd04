// What the file-class tests share: a temporary folder to write built files
// into, and a file object of a chosen class opened on a path.
#ifndef VEMLOR_TESTS_FILETEST_H
#define VEMLOR_TESTS_FILETEST_H

#include "seisfixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace fx {

// A new file of class T, named path and activated (so opened).
template <class T>
std::unique_ptr<T> openAs(const std::string& path)
{
    auto f = std::make_unique<T>();
    f->name = path;
    f->setActive(true);
    return f;
}

// A test with its own temporary folder.
class FileTest : public testing::Test {
protected:
    // Writes bytes to the file name in the folder; its path, empty on failure.
    std::string write(const QByteArray& bytes, const QString& name = "f.sgy")
    {
        return writeFile(dir.filePath(name), bytes);
    }
    QTemporaryDir dir;
};

} // namespace fx

#endif
