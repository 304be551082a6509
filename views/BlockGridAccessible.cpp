#include "views/BlockGridAccessible.h"

#include "views/BlockGridModel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <map>
#include <utility>

namespace views {

namespace {

// A header of the grid: a column's (its title), a row's (hidden, as the
// grid's row headers are: a row's block number is its first cell), or the
// corner where they meet (section -1).
class HeaderAccessible : public QAccessibleInterface {
public:
    HeaderAccessible(QTableView* view, Qt::Orientation orientation, int section)
        : m_view(view), m_orientation(orientation), m_section(section)
    {
    }

    bool isValid() const override { return m_view && header(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || m_section < 0)
            return {};
        return m_view->model()->headerData(m_section, m_orientation).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const QHeaderView* shown = header();
        if (m_section < 0 || !shown->isVisible())
            return {};
        const int at = shown->sectionViewportPosition(m_section);
        const int size = shown->sectionSize(m_section);
        const QRect local = m_orientation == Qt::Horizontal ? QRect(at, 0, size, shown->height())
                                                            : QRect(0, at, shown->width(), size);
        return local.translated(shown->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override
    {
        if (m_section < 0)
            return QAccessible::Pane;
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = m_section < 0 || !header()->isVisible();
        return state;
    }

private:
    QHeaderView* header() const
    {
        return m_orientation == Qt::Horizontal ? m_view->horizontalHeader()
                                               : m_view->verticalHeader();
    }

    QPointer<QTableView> m_view;
    Qt::Orientation m_orientation;
    int m_section;
};

// A cell of the grid: its text as the model tells it to assistive
// technology; a byte cell's text can be replaced.
class CellAccessible : public QAccessibleInterface,
                       public QAccessibleTableCellInterface,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    CellAccessible(QTableView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::TableCellInterface:
            return static_cast<QAccessibleTableCellInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return isByte() ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
        default:
            return nullptr;
        }
    }

    // QAccessibleInterface
    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return table(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return m_index.data(Qt::AccessibleTextRole).toString();
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text t, const QString& text) override
    {
        if (t == QAccessible::Name)
            edit(text);
    }
    QRect rect() const override
    {
        const QRect local = m_view->visualRect(m_index);
        return local.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        state.multiSelectable = true;
        state.selected = isSelected();
        state.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        const bool editable = m_index.flags().testFlag(Qt::ItemIsEditable);
        state.editable = editable;
        state.readOnly = !editable;
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(m_index));
        return state;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return m_view->selectionModel()->isSelected(m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override
    {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }

    // QAccessibleTextInterface: the cell's name, with no selection and the
    // cursor at its start.
    void selection(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return text(QAccessible::Name).mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(text(QAccessible::Name).size()); }
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { m_view->scrollTo(m_index); }
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // QAccessibleEditableTextInterface: the text as replaced is the cell's
    // new text, taken or refused as a typed one.
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        const QString before = this->text(QAccessible::Name);
        edit(before.left(startOffset) + text + before.mid(endOffset));
    }

private:
    bool isByte() const
    {
        const auto* model = static_cast<const BlockGridModel*>(m_index.model());
        return m_index.column() >= BlockGridModel::kFirstByteColumn &&
               m_index.column() < model->textColumn();
    }
    void edit(const QString& text)
    {
        if (isByte())
            m_view->model()->setData(m_index, text, Qt::EditRole);
    }

    QPointer<QTableView> m_view;
    QPersistentModelIndex m_index;
};

// The grid: a table of the cells above, and their headers.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    ~GridAccessible() override { forgetChildren(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The children, numbered as the view numbers them: a row (the header
    // row first) holds its header and then its cells.
    int childCount() const override { return (rowCount() + 1) * (columnCount() + 1); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        const int row = index / (columnCount() + 1) - 1;
        const int column = index % (columnCount() + 1) - 1;
        if (row < 0)
            return header(Qt::Horizontal, column);
        if (column < 0)
            return header(Qt::Vertical, row);
        return cellAt(row, column);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        for (const auto& [place, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child)
                return indexOf(place.first, place.second);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(point);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? cellAt(current.row(), current.column())
                                                       : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QModelIndex index = view()->model()->index(row, column);
        if (!index.isValid())
            return nullptr;
        return remembered(row, column,
                          [this, &index] { return new CellAccessible(view(), index); });
    }
    int selectedCellCount() const override
    {
        return static_cast<int>(view()->selectionModel()->selectedIndexes().size());
    }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : view()->selectionModel()->selectedIndexes())
            cells << cellAt(index.row(), index.column());
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return view()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int row) const override
    {
        return view()->model()->headerData(row, Qt::Vertical).toString();
    }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return view()->model()->columnCount(); }
    int rowCount() const override { return view()->model()->rowCount(); }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        for (const QModelIndex& index : view()->selectionModel()->selectedColumns())
            columns << index.column();
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        return view()->selectionModel()->isColumnSelected(column);
    }
    bool isRowSelected(int row) const override
    {
        return view()->selectionModel()->isRowSelected(row);
    }
    bool selectRow(int row) override
    {
        return select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    bool selectColumn(int column) override
    {
        return select(column, QItemSelectionModel::Select | QItemSelectionModel::Columns);
    }
    bool unselectRow(int row) override
    {
        return select(row, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    bool unselectColumn(int column) override
    {
        return select(column, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
    }
    // A change of the cells' text is told to those that assistive technology
    // holds; any other change makes new children.
    void modelChange(QAccessibleTableModelChangeEvent* event) override
    {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) {
            forgetChildren();
            return;
        }
        for (const auto& [place, id] : m_children) {
            const auto [row, column] = place;
            if (row >= event->firstRow() && row <= event->lastRow() &&
                column >= event->firstColumn() && column <= event->lastColumn() && row >= 0 &&
                column >= 0) {
                QAccessibleEvent named(QAccessible::accessibleInterface(id),
                                       QAccessible::NameChanged);
                QAccessible::updateAccessibility(&named);
            }
        }
    }

private:
    QTableView* view() const { return static_cast<QTableView*>(widget()); }

    int indexOf(int row, int column) const { return (row + 1) * (columnCount() + 1) + column + 1; }
    QAccessibleInterface* header(Qt::Orientation orientation, int section) const
    {
        const std::pair<int, int> place =
            orientation == Qt::Horizontal ? std::pair(-1, section) : std::pair(section, -1);
        return remembered(place.first, place.second, [this, orientation, section] {
            return new HeaderAccessible(view(), orientation, section);
        });
    }
    // The child at (row, column), made once and kept until the rows change
    // (a cell is made again when its model has been reset meanwhile unheard);
    // a header's row or column is -1.
    template <class Make> QAccessibleInterface* remembered(int row, int column, Make make) const
    {
        const std::pair<int, int> place(row, column);
        if (const auto found = m_children.find(place); found != m_children.end()) {
            QAccessibleInterface* kept = QAccessible::accessibleInterface(found->second);
            if (kept && kept->isValid())
                return kept;
            QAccessible::deleteAccessibleInterface(found->second);
            m_children.erase(found);
        }
        QAccessibleInterface* made = make();
        m_children.emplace(place, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    void forgetChildren()
    {
        for (const auto& [place, id] : m_children)
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }
    bool select(int section, QItemSelectionModel::SelectionFlags flags)
    {
        const bool rows = flags.testFlag(QItemSelectionModel::Rows);
        if (section < 0 || section >= (rows ? rowCount() : columnCount()))
            return false;
        const QModelIndex index =
            rows ? view()->model()->index(section, 0) : view()->model()->index(0, section);
        view()->selectionModel()->select(index, flags);
        return true;
    }

    mutable std::map<std::pair<int, int>, QAccessible::Id> m_children;
};

QList<QAccessibleInterface*> CellAccessible::columnHeaderCells() const
{
    auto* grid = static_cast<GridAccessible*>(table());
    return {grid->child(m_index.column() + 1)};
}

QList<QAccessibleInterface*> CellAccessible::rowHeaderCells() const
{
    auto* grid = static_cast<GridAccessible*>(table());
    return {grid->child((m_index.row() + 1) * (grid->columnCount() + 1))};
}

QAccessibleInterface* blockGridFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QTableView"))
        return nullptr;
    auto* view = qobject_cast<QTableView*>(object);
    if (!view || !dynamic_cast<BlockGridModel*>(view->model()))
        return nullptr;
    return new GridAccessible(view);
}

} // namespace

void makeGridAccessible(QTableView* grid)
{
    QAccessible::installFactory(blockGridFactory); // once: a factory installed is not added again
    // What assistive technology was given for the view before its model was
    // set is dropped, so that it asks again.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(grid);
    if (made && !dynamic_cast<GridAccessible*>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
        QAccessible::queryAccessibleInterface(grid);
    }
}

} // namespace views
