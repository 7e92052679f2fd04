// Placeholders for the main-window methods not written yet, so that the
// application links while they are.
#include "mainwindow.h"

// ---- section display and processing

// ---- trace header view and change
