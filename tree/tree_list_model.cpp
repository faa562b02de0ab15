#include "tree/tree_list_model.h"

#include <QFontMetrics>

#include <algorithm>

#include "drives/format.h"
#include "tree/display_text.h"

namespace volmar {

TreeListModel::TreeListModel(QObject* parent) : QAbstractListModel(parent) {}

TreeListModel::~TreeListModel() = default;

void TreeListModel::SetTable(const DirectoryTable* table, int treeDepth)
{
    beginResetModel();
    m_table = table;
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    m_longestNameAtDepth.clear();
    if (m_table) {
        for (std::uint32_t i = 0; i <= m_table->Count(); ++i) {
            const std::uint32_t depth = m_table->Depth(i);
            if (depth >= m_longestNameAtDepth.size())
                m_longestNameAtDepth.resize(depth + 1, 0);
            std::size_t& longest = m_longestNameAtDepth[depth];
            if (m_table->Name(i).size() > longest) // bytes bound the characters from above
                longest = std::max(longest, Utf8Length(DisplayName(m_table->Name(i))));
        }
    }
    MeasureWidestLine();
    endResetModel();
}

void TreeListModel::SetTreeDepth(int treeDepth)
{
    m_builder = std::make_unique<TreeLineBuilder>(treeDepth);
    MeasureWidestLine();
    if (m_table)
        emit dataChanged(index(0), index(static_cast<int>(m_table->Count())), {Qt::DisplayRole});
}

void TreeListModel::MeasureWidestLine()
{
    // The prefix of an entry at depth d: one blank for level 1, a bar or blank
    // and the blank segment for each level 2 to d - 1, the connector with its
    // line segment and the two-character end piece.
    const int treeDepth = m_builder ? m_builder->TreeDepthValue() : StartTreeDepth;
    std::size_t widest = 0;
    std::size_t ancestors = 1; // characters of the levels above depth d
    for (std::uint32_t d = 1; d < m_longestNameAtDepth.size(); ++d) {
        std::size_t prefix = 1;
        if (d >= 2)
            prefix = ancestors + 1 + static_cast<std::size_t>(SegmentWidth(treeDepth, d)) + 2;
        if (m_longestNameAtDepth[d] > 0 || d == 1)
            widest = std::max(widest, std::min(prefix + m_longestNameAtDepth[d], MaxDisplayChars));
        if (d >= 2)
            ancestors += 1 + static_cast<std::size_t>(SegmentWidth(treeDepth, d));
        if (ancestors >= MaxDisplayChars && widest >= MaxDisplayChars)
            break;
    }
    m_widestLine = static_cast<int>(widest);
}

std::string TreeListModel::LineText(int row) const
{
    if (!m_table || row < 0 || static_cast<std::uint32_t>(row) > m_table->Count())
        return {};
    return m_builder->Line(*m_table, static_cast<std::uint32_t>(row));
}

int TreeListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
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
