// A tabbed notebook whose tabs stand in several rows of a fixed number of
// tabs each, all visible at once. The row that holds the current tab moves
// next to the page, the others keep their order above it. The arrow keys move
// through the tabs and wrap around: left and up to the previous page, right
// and down to the next.
#pragma once

#include <vector>

#include <QTabBar>
#include <QTabWidget>

namespace volmar {

class MultiRowTabBar final : public QTabBar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MultiRowTabBar)
public:
    MultiRowTabBar(int tabsPerRow, QWidget* parent = nullptr);

    [[nodiscard]] int RowCount() const;
    // Where tab `index` stands now, in the bar's coordinates.
    [[nodiscard]] QRect RowTabRect(int index) const;
    // The tab at `position`, or -1.
    [[nodiscard]] int RowTabAt(QPoint position) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] int RowHeight() const;
    // The row (0 = top) on which row `row` of the tab order is drawn.
    [[nodiscard]] int DisplayRow(int row) const;

    int m_tabsPerRow;
};

class TabbedNotebook final : public QTabWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabbedNotebook)
public:
    TabbedNotebook(int tabsPerRow, QWidget* parent = nullptr);
};

}  // namespace volmar
