/*
 * Feeds a Qt list one line of tree text per row, together with the width of the widest line.
 * SetTable brings in the table, the line builder and the measured name lengths; after that data()
 * has LineText build a row's text each time it is asked for. The delegate sizes every row alike
 * from the model's widest line, so it never has to build a line to measure it.
 */
#include "tree/tree_list_model.h"

#include <QFontMetrics>

#include <algorithm>

namespace volmar {

TreeListModel::TreeListModel(QObject* parent) : QAbstractListModel(parent) {}

TreeListModel::~TreeListModel() = default;

void TreeListModel::SetTable(const DirectoryTable* table, int treeDepth)
{
    beginResetModel();
    m_table = table;
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    m_widths = m_table ? TreeLineWidths(*m_table) : TreeLineWidths();
    m_widestLine = static_cast<int>(m_widths.WidestLine(treeDepth));
    endResetModel();
}

// The name lengths measured in SetTable are used again, so the table is not walked. Only the text
// of the rows changes, not their number, hence dataChanged and no reset.
void TreeListModel::SetTreeDepth(int treeDepth)
{
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    m_widestLine = static_cast<int>(m_widths.WidestLine(treeDepth));
    if (m_table)
        emit dataChanged(index(0), index(static_cast<int>(m_table->Count())), {Qt::DisplayRole});
}

std::string TreeListModel::LineText(int row) const
{
    // Row Count() is still an entry, since row 0 is the root.
    if (!m_table || row < 0 || static_cast<std::uint32_t>(row) > m_table->Count())
        return {};
    return m_builder->Line(*m_table, static_cast<std::uint32_t>(row));
}

int TreeListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    // A count of 10 gives 11 rows; the cap keeps the sum within int, at most 0x7FFFFFFF.
    return static_cast<int>(std::min<std::uint32_t>(m_table->Count(), 0x7FFFFFFE) + 1);
}

QVariant TreeListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return QString::fromStdString(LineText(index.row()));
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
    return {charWidth * (m_model->WidestLineChars() + 1) + 8, metrics.height()};
}

}  // namespace volmar
