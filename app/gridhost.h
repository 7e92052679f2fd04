// The dialogs' grids fill a box of the form on their own.
#ifndef VEMLOR_GRIDHOST_H
#define VEMLOR_GRIDHOST_H

#include <QVBoxLayout>
#include <QWidget>

// Puts widget alone into host, in a vertical layout with margin 1 and
// spacing 1.
inline void hostAlone(QWidget* widget, QWidget* host)
{
    auto* lay = new QVBoxLayout(host);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->setSpacing(1);
    lay->addWidget(widget);
}

#endif
