/*
 * Draws a read-only table of text cells and its header with plain painter calls instead of the
 * style's own item drawing. The grid sets the font, the fixed row height and the colours, while
 * the header and the cell delegate paint text at the same offset, so captions and cells line up.
 * The delegate is not installed here: whoever makes the grid sets it and passes in the callback
 * that runs before each cell is painted.
 */
#include "views/main/drive_grid.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/windows.h"

namespace volmar {

namespace {
// Space between a cell's edges and its text.
constexpr int TextOffset = 2;
}  // namespace

DriveGridHeader::DriveGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionResizeMode(QHeaderView::Interactive);
    setHighlightSections(false);
    setSectionsClickable(false);
    setStretchLastSection(false);
    // The style's own minimum could be wider than a column fitted to a short text; 1 lets such a
    // column keep its fitted width.
    setMinimumSectionSize(1);
}

void DriveGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, PaleBlueColour);
    painter->setPen(Qt::gray);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // Leaves out the last pixel column and row, where the two grey lines were just drawn, so long
    // captions cannot run over them. A section 50 pixels wide starting at 0 has its line at x = 49
    // and its text clipped after x = 48.
    painter->setClipRect(rect.adjusted(0, 0, -1, -1));
    painter->setPen(Qt::black);
    painter->setFont(font());
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QFontMetrics metrics(font());
    // `drawText` with a point takes the baseline, not the top of the text, so the ascent is added
    // to the offset.
    painter->drawText(QPoint(rect.left() + TextOffset, rect.top() + TextOffset + metrics.ascent()), text);
    painter->restore();
}

QSize DriveGridHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QFontMetrics metrics(font());
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    return {metrics.horizontalAdvance(text), metrics.height() + 2 * TextOffset};
}

// An empty `onDrawCell` is allowed and simply not called. Its arguments are column first, then
// row, the reverse of Qt's usual order.
DriveCellDelegate::DriveCellDelegate(std::function<void(int, int)> onDrawCell, QObject* parent)
    : QStyledItemDelegate(parent), m_onDrawCell(std::move(onDrawCell))
{
}

// Does not call the base class, so icons, alignment and the focus frame of the item are not drawn;
// only the display text is.
void DriveCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    if (m_onDrawCell)
        m_onDrawCell(index.column(), index.row());
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // Other cells are not filled and show the grid's white Base colour.
    if (selected)
        painter->fillRect(option.rect, palette.brush(QPalette::Highlight));
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(selected ? palette.color(QPalette::HighlightedText) : QColor(Qt::black));
    const QFontMetrics metrics(option.font);
    painter->drawText(QPoint(option.rect.left() + TextOffset,
                             option.rect.top() + TextOffset + metrics.ascent()),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

DriveGrid::DriveGrid(const QString& name, QWidget* parent) : QTableWidget(parent)
{
    setObjectName(name);
    setHorizontalHeader(new DriveGridHeader(this));
    // The font has to be set before the metrics below are taken, since the row and header heights
    // are computed from it.
    setFont(SystemFont(13));
    horizontalHeader()->setFont(font());
    // `TForm1::FillGrids` writes `DriveTableColumns` cells into each row, so this must not be
    // smaller than that constant.
    setColumnCount(8);
    verticalHeader()->hide();
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setToolTip(QStringLiteral("Click mich!"));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    const QFontMetrics metrics(font());
    // Text height, the offset above and below, and one pixel for the grid line: a font 16 pixels
    // high gives rows of 21.
    verticalHeader()->setDefaultSectionSize(metrics.height() + 2 * TextOffset + 1);
    horizontalHeader()->setFixedHeight(metrics.height() + 2 * TextOffset + 1);
    QPalette p = palette();
    // Fixed colours keep the delegate's black text readable when the desktop uses a dark palette.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
}

QItemSelectionModel::SelectionFlags DriveGrid::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    return QTableWidget::selectionCommand(index, event);
}

// Returns the bare text width; a caller who fits a column must add `CellInset`.
int DriveGrid::TextWidth(const QString& text) const
{
    return QFontMetrics(font()).horizontalAdvance(text);
}

}  // namespace volmar
