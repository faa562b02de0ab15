/*
 * Turns Qt's single-row tab bar into several rows by replacing its geometry, painting and input
 * handling. RowTabRect is the common source of positions: paintEvent draws with it and RowTabAt
 * searches it for mouse presses, so picture and hit test agree. The positions depend on the
 * current index through DisplayRow, so selecting a tab can move whole rows. TabbedNotebook puts
 * this bar into a QTabWidget.
 */
#include "info/tabbed_notebook.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>

namespace volmar {

// At least one tab per row, because m_tabsPerRow is a divisor throughout the layout.
MultiRowTabBar::MultiRowTabBar(int tabsPerRow, QWidget* parent)
    : QTabBar(parent), m_tabsPerRow(std::max(1, tabsPerRow))
{
    // The rows show every tab; the bar never scrolls or shortens a caption.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setExpanding(false);
    setDrawBase(false);
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::StrongFocus);
    // A new current tab can reorder the rows, so the whole bar is repainted.
    connect(this, &QTabBar::currentChanged, this, [this] { update(); });
}

int MultiRowTabBar::RowCount() const
{
    // Rounds up: with four tabs per row, 12 tabs give 3 rows and 13 give 4. An empty bar counts as
    // one row, which keeps the remainder in DisplayRow from dividing by zero.
    return std::max(1, (count() + m_tabsPerRow - 1) / m_tabsPerRow);
}

int MultiRowTabBar::RowHeight() const
{
    // Three rows of tabs fit above the page area with room to spare.
    return fontMetrics().height() + 9;
}

// Rotates the rows: with three rows and the current tab in row 0, rows 0, 1 and 2 are drawn at 2,
// 0 and 1. Adding the row count corrects the negative remainder C++ gives for a negative number.
int MultiRowTabBar::DisplayRow(int row) const
{
    const int rows = RowCount();
    // Without a current tab the last row stands in for it, which leaves the rows in their natural
    // order.
    const int current = currentIndex() >= 0 ? currentIndex() / m_tabsPerRow : rows - 1;
    // The current tab's row is drawn last, at the bottom next to the page.
    return ((row - current - 1) % rows + rows) % rows;
}

QRect MultiRowTabBar::RowTabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int row = index / m_tabsPerRow;
    const int column = index % m_tabsPerRow;
    // Both edges come from the full width, so neighbours meet without gaps: width 100 with three
    // columns gives edges 0, 33, 66 and 100.
    const int left = width() * column / m_tabsPerRow;
    const int right = width() * (column + 1) / m_tabsPerRow;
    const int height = RowHeight();
    return QRect(left, DisplayRow(row) * height, right - left, height);
}

int MultiRowTabBar::RowTabAt(QPoint position) const
{
    for (int i = 0; i < count(); ++i) {
        if (RowTabRect(i).contains(position))
            return i;
    }
    return -1;
}

QSize MultiRowTabBar::sizeHint() const
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, QTabBar::tabSizeHint(i).width());
    // The notebook gives the bar no more than its own width.
    return QSize(std::max(widest * m_tabsPerRow, 4000), RowCount() * RowHeight());
}

QSize MultiRowTabBar::minimumSizeHint() const
{
    // A small width per column lets the notebook shrink despite the very wide size hint.
    return QSize(m_tabsPerRow * 20, RowCount() * RowHeight());
}

void MultiRowTabBar::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    const int current = currentIndex();
    auto drawTab = [&](int index) {
        QStyleOptionTab option;
        // The base class fills in its own single-row rectangle, so the rectangle must be replaced
        // after this call.
        initStyleOption(&option, index);
        option.rect = RowTabRect(index);
        option.state &= ~QStyle::State_MouseOver;
        const int column = index % m_tabsPerRow;
        // The last row may be short: with 10 tabs, four per row, tab 9 has column 1 and its row
        // holds 2, so it is drawn as the end.
        const int inRow = std::min(m_tabsPerRow, count() - (index - column));
        if (inRow == 1)
            option.position = QStyleOptionTab::OnlyOneTab;
        else if (column == 0)
            option.position = QStyleOptionTab::Beginning;
        else if (column == inRow - 1)
            option.position = QStyleOptionTab::End;
        else
            option.position = QStyleOptionTab::Middle;
        option.selectedPosition = QStyleOptionTab::NotAdjacent;
        // Adjacent indexes can lie in different rows, such as 3 and 4 with four per row; only
        // neighbours in the same row touch.
        if (current >= 0 && current / m_tabsPerRow == index / m_tabsPerRow) {
            if (current == index - 1)
                option.selectedPosition = QStyleOptionTab::PreviousIsSelected;
            else if (current == index + 1)
                option.selectedPosition = QStyleOptionTab::NextIsSelected;
        }
        painter.drawControl(QStyle::CE_TabBarTab, option);
    };
    for (int i = 0; i < count(); ++i) {
        if (i != current)
            drawTab(i);
    }
    // The current tab last, so it lies over its neighbours and the page edge.
    if (current >= 0)
        drawTab(current);
}

void MultiRowTabBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int index = RowTabAt(event->position().toPoint());
    // The base handler, which knows only its own layout, is not called, so the click signal is
    // emitted here.
    if (index >= 0 && isTabEnabled(index)) {
        emit tabBarClicked(index);
        setCurrentIndex(index);
    }
    event->accept();
}

void MultiRowTabBar::mouseMoveEvent(QMouseEvent* event)
{
    // Tabs are not moved by dragging.
    event->accept();
}

void MultiRowTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MultiRowTabBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press may have moved another tab under the pointer; the second press of a double
    // click selects nothing.
    event->accept();
}

void MultiRowTabBar::keyPressEvent(QKeyEvent* event)
{
    const int tabs = count();
    if (tabs == 0 || event->modifiers() != Qt::NoModifier) {
        QTabBar::keyPressEvent(event);
        return;
    }
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    default:
        QTabBar::keyPressEvent(event);
        return;
    }
    const int from = std::max(0, currentIndex());
    for (int i = 1; i <= tabs; ++i) {
        // Wraps at both ends: from tab 0 of 12, one step back gives 11. Disabled tabs are skipped,
        // and the loop ends after one full round at the starting tab.
        const int candidate = ((from + step * i) % tabs + tabs) % tabs;
        if (isTabEnabled(candidate)) {
            setCurrentIndex(candidate);
            break;
        }
    }
    event->accept();
}

void MultiRowTabBar::wheelEvent(QWheelEvent* event)
{
    // The wheel does not leaf through the pages.
    event->ignore();
}

TabbedNotebook::TabbedNotebook(int tabsPerRow, QWidget* parent)
    : QTabWidget(parent)
{
    // QTabWidget needs its bar before the first page is added, hence the call in the constructor.
    setTabBar(new MultiRowTabBar(tabsPerRow, this));
}

}  // namespace volmar
