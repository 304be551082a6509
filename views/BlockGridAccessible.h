// The grid of a tag's blocks as assistive technology sees it (AT-SPI on
// Linux): a table whose cells each tell their text, and whose byte cells take
// a new text as typing it does: two hex digits are the byte, anything else is
// refused, and a locked block's bytes refuse every edit.
//
// The table's children are laid out as a table view numbers them in its
// focus and selection events: the corner, then the column headers, then
// each row as its row header and its cells.
#pragma once

class QTableView;

namespace views {

// Makes `grid`, a view on a BlockGridModel (set already), accessible as
// above from now on.
void makeGridAccessible(QTableView* grid);

} // namespace views
