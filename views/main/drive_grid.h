// The string grid of one drive page: a table of text cells in the fixed-pitch
// "System" font whose header row is drawn in the fixed-row colour. Cells are
// drawn the plain way, their text 2 pixels from the cell's left and top edges
// and clipped to the cell, so a column fitted to its widest text shows every
// text whole.
#pragma once

#include <functional>

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace volmar {

// The header row of a drive grid.
class DriveGridHeader final : public QHeaderView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveGridHeader)
public:
    explicit DriveGridHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

// Draws the cells of a drive grid and reports every cell drawn, so the main
// window can fit the columns the first time a page is drawn.
class DriveCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveCellDelegate)
public:
    DriveCellDelegate(std::function<void(int column, int row)> onDrawCell, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::function<void(int, int)> m_onDrawCell;
};

// A drive grid with the settings every page shares.
class DriveGrid final : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveGrid)
public:
    DriveGrid(const QString& name, QWidget* parent);

    // The pixel width of `text` in the grid's font.
    [[nodiscard]] int TextWidth(const QString& text) const;

    // What a cell needs beside its text: the 2 pixels in front of the text
    // and the grid line at its right edge. A column fitted to its widest
    // text is that much wider, so the last digit is not clipped.
    static constexpr int CellInset = 3;

protected:
    // A click outside the rows keeps the selected row, as the focused row
    // is always drawn selected.
    [[nodiscard]] QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const override;
};

}  // namespace volmar
