/*
 * Presents the grid to Qt's accessibility as a table whose children are its cells, numbered as in
 * the maze. A factory makes the table's object when Qt asks about a GridView; that object makes a
 * cell's object on first request, keeps its id and deletes it in the end. Lookups by row and
 * column, by screen point and by focus all come down to child(). Cell objects store neither text
 * nor place: they ask the GridView each time, so a changed maze or square size needs no update
 * here.
 */
#include "grid_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <vector>

#include "grid_view.h"

namespace morvapaint {
namespace {

class CellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CellAccessible(GridView* grid, int index) : grid_(grid), index_(index) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }
  // Where a reader walking the table finds it.
  int columnIndex() const override { return index_ % kColumns; }
  // With columnIndex, the inverse of CellIndex: cell 69 lies in row 69 / 32 = 2 and column 69 % 32
  // = 5.
  int rowIndex() const override { return index_ / kColumns; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  QAccessibleInterface* table() const override { return parent(); }

  bool isValid() const override { return grid_; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return grid_ ? grid_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(grid_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return grid_ && t == QAccessible::Name ? grid_->cellDescription(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!grid_) return {};
    const QRect r = grid_->cellRect(index_);
    // Accessibility works in screen coordinates, while cellRect counts from the grid's own corner.
    return QRect(grid_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    // True for one cell at most, and for none while the keyboard is elsewhere; it has to agree
    // with GridAccessible::focusChild.
    s.focused = grid_ && grid_->hasFocus() && grid_->cursor() == index_;
    return s;
  }

 private:
  // Becomes null when the grid is destroyed; isValid then answers false, and text and rect come
  // back empty.
  QPointer<GridView> grid_;
  int index_;
};

class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridAccessible(GridView* grid)
      : QAccessibleWidget(grid, QAccessible::Table), cells_(kCellCount, 0) {}
  // Registered interfaces stay in Qt's cache until deleted by id. An id of 0 marks a cell that was
  // never asked for.
  ~GridAccessible() override {
    for (QAccessible::Id id : cells_)
      if (id) QAccessible::deleteAccessibleInterface(id);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                               : QAccessibleWidget::interface_cast(type);
  }
  // The table a reader walks by rows and columns; nothing in it is selected.
  int rowCount() const override { return kRows; }
  int columnCount() const override { return kColumns; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return nullptr;
    // The order of the arguments turns round here: row 2, column 5 becomes CellIndex(5, 2) = 5 +
    // 32 * 2 = 69.
    return child(CellIndex(column, row));
  }
  QString rowDescription(int row) const override { return QObject::tr("Row %1").arg(row); }
  QString columnDescription(int column) const override {
    return QObject::tr("Column %1").arg(column);
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  int childCount() const override { return kCellCount; }
  // Null for an index out of range. childAt relies on this for a point off the grid, where cellAt
  // gives -1.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= kCellCount) return nullptr;
    if (!cells_[index])
      cells_[index] = QAccessible::registerAccessibleInterface(new CellAccessible(grid(), index));
    return QAccessible::accessibleInterface(cells_[index]);
  }
  // Compares pointers among the cells made so far; one with id 0 has no object yet and cannot be
  // the one asked about.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (int i = 0; i < kCellCount; ++i)
      if (cells_[i] && QAccessible::accessibleInterface(cells_[i]) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return child(grid()->cellAt(grid()->mapFromGlobal(QPoint(x, y))));
  }
  QAccessibleInterface* focusChild() const override {
    return grid()->hasFocus() ? child(grid()->cursor()) : nullptr;
  }

 private:
  GridView* grid() const { return static_cast<GridView*>(widget()); }
  // Made when first asked for, and kept: a cell is the same object each time.
  mutable std::vector<QAccessible::Id> cells_;
};

// The cast rests on the class name, namespace included, and on the widget test. Null leaves the
// object to Qt's other factories.
QAccessibleInterface* GridFactory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String("morvapaint::GridView") && object && object->isWidgetType())
    return new GridAccessible(static_cast<GridView*>(object));
  return nullptr;
}

}  // namespace

void InstallGridAccessibility() {
  // GridView's constructor calls this for every grid; without the flag each would install the
  // factory again.
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(GridFactory);
}

}  // namespace morvapaint
