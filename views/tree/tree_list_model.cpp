/*
 * Serves table rows as text on request and paints them in two parts, strokes for the tree lines
 * and font text for the name. SetTable or SetTreeDepth first makes the line builder for a depth
 * and works out the widest line; after that LineText and data combine builder and table for one
 * row at a time. The delegate asks the model for a whole line and, through PrefixRole, for its
 * leading part, and uses the length of that part to split the line. The model only borrows the
 * table, and the delegate only borrows the model, so each must outlive its user.
 */
#include "views/tree/tree_list_model.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "platform/qt_text.h"

namespace volmar {

TreeListModel::TreeListModel(QObject* parent) : QAbstractListModel(parent) {}

TreeListModel::~TreeListModel() = default;

void TreeListModel::SetTable(const DirectoryTable* table, int treeDepth)
{
    // Table, builder and width change inside one reset, so the view never asks for a row of the
    // new table at the old depth. The builder is made even for a null table.
    beginResetModel();
    m_table = table;
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    m_widths = m_table ? TreeLineWidths(*m_table) : TreeLineWidths();
    m_widestLine = static_cast<int>(m_widths.WidestLine(treeDepth));
    endResetModel();
}

void TreeListModel::SetTreeDepth(int treeDepth)
{
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    // The widths kept from SetTable answer for the new depth, so the table is not measured again.
    m_widestLine = static_cast<int>(m_widths.WidestLine(treeDepth));
    if (m_table)
        emit dataChanged(index(0), index(static_cast<int>(m_table->Count())), {Qt::DisplayRole});
}

std::string TreeListModel::LineText(int row) const
{
    // Count() itself is a valid row, because the table holds one entry more than it counts: with
    // Count() at 5, rows 0 to 5 exist and 6 gives an empty text.
    if (!m_table || row < 0 || static_cast<std::uint32_t>(row) > m_table->Count())
        return {};
    return m_builder->Line(*m_table, static_cast<std::uint32_t>(row));
}

int TreeListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    // The cap before the addition keeps the sum within int: 0x7FFFFFFE + 1 is 0x7FFFFFFF, the
    // largest 32-bit int.
    return static_cast<int>(std::min<std::uint32_t>(m_table->Count(), 0x7FFFFFFE) + 1);
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_table || index.row() < 0 || static_cast<std::uint32_t>(index.row()) > m_table->Count())
        return {};
    if (role == Qt::DisplayRole)
        return ToQString(LineText(index.row()));
    if (role == PrefixRole)
        return ToQString(m_builder->Prefix(*m_table, static_cast<std::uint32_t>(index.row())));
    return {};
}

TreeLineDelegate::TreeLineDelegate(const TreeListModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

TreeLineDelegate::~TreeLineDelegate() = default;

QSize TreeLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const QFontMetrics metrics(option.font);
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    // One spare character and 8 pixels go on top of the widest line: 40 characters of 8 pixels
    // give 8 * 41 + 8 = 336.
    return {charWidth * (m_model->WidestLineChars() + 1) + 8, metrics.height()};
}

namespace {

// One line character as strokes in the cell `cell`, `width` pixels thick:
// the vertical one through the middle of the cell from top to bottom, the
// horizontal one through the middle from left to right, or halves of them.
void DrawLineCharacter(QPainter* painter, QChar character, const QRect& cell, int width, const QColor& colour)
{
    const int x = cell.left() + (cell.width() - width) / 2;
    const int y = cell.top() + (cell.height() - width) / 2;
    // Both halves include the middle stroke, so corners close without a gap. In a cell 17 high at
    // top 0 with a stroke of 1, y is 8; this half covers rows 0 to 8 and the lower one 8 to 16.
    // QRect's bottom() and right() are the last pixel inside, hence the + 1 below.
    const QRect up(x, cell.top(), width, y + width - cell.top());
    const QRect down(x, y, width, cell.bottom() + 1 - y);
    const QRect full(x, cell.top(), width, cell.height());
    const QRect right(x, y, cell.right() + 1 - x, width);
    const QRect across(cell.left(), y, cell.width(), width);
    switch (character.unicode()) {
    case 0x2502: // │
        painter->fillRect(full, colour);
        break;
    case 0x251C: // ├
        painter->fillRect(full, colour);
        painter->fillRect(right, colour);
        break;
    case 0x2514: // └
        painter->fillRect(up, colour);
        painter->fillRect(right, colour);
        break;
    case 0x252C: // ┬
        painter->fillRect(across, colour);
        painter->fillRect(down, colour);
        break;
    case 0x2500: // ─
        painter->fillRect(across, colour);
        break;
    default: // a blank
        break;
    }
}

}  // namespace

void TreeLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString line = item.text;
    const QString prefix = index.data(TreeListModel::PrefixRole).toString();
    // With the text gone, the style paints only the item's surroundings; otherwise the name would
    // appear twice.
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Background, selection and focus as every list draws them.
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
    const QColor colour = item.palette.color(
        group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    const QFontMetrics metrics(item.font);
    const int charWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    const int lineWidth = std::max(1, metrics.lineWidth());
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    // The same inset that Qt's common style puts around item text, applied on both sides.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    text.adjust(margin, 0, -margin, 0);

    painter->save();
    painter->setClipRect(option.rect);
    // If the line does not begin with the prefix, no strokes are drawn and the whole line appears
    // as text.
    const int prefixChars = line.startsWith(prefix) ? static_cast<int>(prefix.size()) : 0;
    for (int c = 0; c < prefixChars; ++c)
        DrawLineCharacter(painter, prefix.at(c), QRect(text.left() + c * charWidth, option.rect.top(), charWidth,
                                                      option.rect.height()),
                          lineWidth, colour);
    painter->setPen(colour);
    painter->setFont(item.font);
    // The name starts after the prefix cells: 3 cells of 8 pixels from a left edge of 4 put it at
    // 28. The width stops at 0 when the prefix alone fills the row.
    const QRect nameRect(text.left() + prefixChars * charWidth, option.rect.top(),
                         std::max(0, text.right() + 1 - text.left() - prefixChars * charWidth), option.rect.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      line.mid(prefixChars));
    painter->restore();
}

}  // namespace volmar
