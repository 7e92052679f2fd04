// Remembered lists of header short names, one list per header-set key
// (1 SEG-Y and SU, 2 CST): which fields the header band draws and which the
// header choosers have checked.
#ifndef VEMLOR_CKLIST_H
#define VEMLOR_CKLIST_H

#include <QMap>
#include <QString>
#include <QStringList>

// An ordered list of header short names.
class CkList : public QStringList {
public:
    CkList() = default;
    CkList(const QStringList& names) : QStringList(names) {}
    CkList(std::initializer_list<QString> names) : QStringList(names) {}
};

// Held by value; its users read and write the fields directly. The list in
// use is lists[curKey]: the inserting lookup gives a key without a list an
// empty one, which then stays in the map.
struct CkListSet {
    int curKey = 0;
    QMap<int, CkList> lists;
};

#endif
