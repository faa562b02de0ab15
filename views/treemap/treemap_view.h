// The picture itself: lays the branch of one directory out in the widget's
// size and paints it into a cached image, redrawn when the size, the branch
// or the colours change; a frame marks the tile the keyboard is on. It
// tells clicks, double-clicks and hovering; the window decides what they do.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>
#include <QString>
#include <QWidget>

#include "treemap/treemap_layout.h"
#include "treemap/treemap_page.h"

namespace volmar {

class TreemapView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreemapView)
public:
    explicit TreemapView(QWidget* parent = nullptr);

    // What to show: `source` must outlive the view or be replaced; `top` is
    // the directory whose branch fills the view.
    void SetSource(const TreemapSource* source, std::uint32_t top);
    [[nodiscard]] std::uint32_t Top() const { return m_top; }
    [[nodiscard]] const std::vector<Tile>& Tiles() const { return m_tiles; }

    // The tile the keyboard is on (-1: none) and the one under the mouse.
    void SetFocusTile(int tile);
    [[nodiscard]] int FocusTile() const { return m_focusTile; }
    [[nodiscard]] int TileAtPoint(const QPoint& point) const;
    // Marks the tile of the directory selected in the tree window (-1: none).
    void SetMarkedDirectory(std::int64_t index);
    [[nodiscard]] int MarkedTile() const;
    // The rectangle of a tile in widget pixels.
    [[nodiscard]] QRect TileBox(int tile) const;

    // The tooltip text of a tile: path, bytes and files.
    [[nodiscard]] QString TileText(int tile) const;

    // Lays out at once and paints anew at the next paint (after the data
    // changed).
    void Rebuild();

    // How long the last layout and the painting after it took, for the
    // benchmarks.
    [[nodiscard]] qint64 LastRebuildNanoseconds() const { return m_lastRebuild; }
    // Paints the picture now (the benchmarks time it).
    void PaintNow() { PaintImage(); }

signals:
    void TileClicked(int tile);
    void TileDoubleClicked(int tile);
    // The menu of a tile is asked for (the right button on it; the menu key
    // or Shift+F10 on the tile the keyboard is on), to open at `globalPos`.
    void TileMenuRequested(int tile, const QPoint& globalPos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Relayout();
    void PaintImage();

    const TreemapSource* m_source = nullptr;
    std::uint32_t m_top = 0;
    std::vector<Tile> m_tiles;
    QImage m_image;
    bool m_stale = true;
    int m_focusTile = -1;
    std::int64_t m_marked = -1;
    qint64 m_lastRebuild = 0;
    qint64 m_lastRelayout = 0;
};

}  // namespace volmar
