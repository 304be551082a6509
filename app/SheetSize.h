// The sheet's size as the user last left it, kept in the programs' settings
// file and given back at the next start.
#pragma once

#include <QSize>

class QWidget;

namespace app {

// The size kept by an earlier run; invalid when none is kept.
QSize keptSheetSize();
// Keeps `window`'s size in the settings file each time the user resizes it,
// for as long as the window lives. `kept` is the size the file holds now.
void keepSizeOf(QWidget* window, QSize kept = keptSheetSize());

} // namespace app
