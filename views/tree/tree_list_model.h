// The lines of the tree list as a model: one row per table entry, each line
// made when the view asks for it, so that hundreds of thousands of lines
// cost nothing until they are seen, and a new TreeDepth redraws in place.
#pragma once

#include <memory>

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "tree/directory_table.h"
#include "tree/tree_lines.h"

namespace volmar {

class TreeListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeListModel)
public:
    explicit TreeListModel(QObject* parent = nullptr);
    ~TreeListModel() override;

    // Shows the lines of `table` at `treeDepth`; nullptr empties the list.
    // The table must stay alive until it is replaced.
    void SetTable(const DirectoryTable* table, int treeDepth);
    // Draws every line anew at `treeDepth`; rows, and so the selection, stay.
    void SetTreeDepth(int treeDepth);

    // Characters of the longest line at the current TreeDepth.
    [[nodiscard]] int WidestLineChars() const { return m_widestLine; }
    // The text of line `row` (UTF-8).
    [[nodiscard]] std::string LineText(int row) const;

    // The data role that gives the line-drawing part of a line, the prefix
    // that TreeLineDelegate draws itself.
    static constexpr int PrefixRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const DirectoryTable* m_table = nullptr;
    std::unique_ptr<TreeLineBuilder> m_builder;
    TreeLineWidths m_widths; // found once per table
    int m_widestLine = 0;
};

// Draws the tree lines. The line characters of the prefix are drawn as
// strokes, one character cell each: a font's box-drawing glyphs are seldom
// exactly as high as a row, so their vertical lines would break at every
// row, and a stem under "┬" or "├" could differ in width from the "│" below
// it. The strokes run the full height of the row, so the lines of
// neighbouring rows join, and every line has the width of the font's own
// line. The name follows as text. A row is as high as the fixed-pitch font;
// its width that of the longest line, which gives the list its horizontal
// scroll range.
class TreeLineDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreeLineDelegate)
public:
    TreeLineDelegate(const TreeListModel* model, QObject* parent = nullptr);
    ~TreeLineDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const TreeListModel* m_model;
};

}  // namespace volmar
