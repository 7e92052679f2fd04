// Answers the modal dialogs that an action opens while the test waits in
// the dialog's own event loop. A dialog is answered again and again until it
// has closed (one attempt may come too early, before its folder is read or
// its buttons are up); one still open after the bound is rejected and the
// test fails, naming it, so that no test can hang on a dialog.
#ifndef VEMLOR_TESTS_MODALANSWER_H
#define VEMLOR_TESTS_MODALANSWER_H

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

class ModalAnswerer : public QObject {
public:
    // answer(dialog, first) is called on every tick while dialog is the
    // active modal widget (first: the first time for that dialog); it returns
    // false for a dialog it does not answer, which is then left alone.
    using Answer = std::function<bool(QWidget* dialog, bool first)>;

    explicit ModalAnswerer(Answer a, int boundMs = 10000) : answer(std::move(a)), bound(boundMs)
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
        timer.start();
    }

private:
    struct Open {
        QPointer<QWidget> w;
        QElapsedTimer since;
    };

    void prune()
    {
        for (int i = int(open.size()) - 1; i >= 0; --i)
            if (!open[i].w || !open[i].w->isVisible()) open.removeAt(i);
    }

    void tick()
    {
        prune();
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        Open* entry = nullptr;
        for (Open& o : open)
            if (o.w == w) entry = &o;
        const bool first = !entry;
        if (entry && entry->since.elapsed() > bound) {
            ADD_FAILURE() << "the dialog \"" << w->windowTitle().toStdString() << "\" (" << w->metaObject()->className()
                          << ") was still open " << bound << " ms after it was first answered; rejected";
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
            else w->close();
            return;
        }
        if (first) checkFolder(w);
        if (!answer(w, first)) return;
        if (first) {
            open.append(Open{w, {}});
            open.last().since.start();
        }
    }

    // A file dialog reads the folder it opens on; a test keeps to its own.
    static void checkFolder(QWidget* w)
    {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd) return;
        const QString d = QDir::cleanPath(fd->directory().absolutePath());
        const QString tmp = QDir::cleanPath(QDir::tempPath());
        EXPECT_TRUE(d.startsWith(tmp + "/"))
            << "the file dialog \"" << fd->windowTitle().toStdString() << "\" opened on " << d.toStdString()
            << ", outside the test's temporary folder";
    }

    Answer answer;
    int bound;
    QList<Open> open;
    QTimer timer;
};

#endif
