// How the user touched a grid row, as the grids' rowEvent signals carry it.
// The values are the ones receivers have always compared against, and a
// receiver hearing several grids tells them apart by these alone.
#ifndef ROWEVENT_H
#define ROWEVENT_H

enum RowEventMode {
    RowSelected = 1,   // the current row changed
    RowActivated = 2,  // double click, or Enter on a row not edited in place
    RowChecked = 4,    // a check box of the row was toggled
};

#endif
