/*
 * Turns the branch of one directory into tiles and keeps two results: the tile list, which
 * Relayout makes anew when the source or the size changes, and an image of it, which PaintImage
 * makes at the next paint once m_stale is set. The marked directory and the keyboard's tile are
 * drawn over the image, so moving either needs no new layout. A tile is named by its position in
 * m_tiles, which holds until the next layout. Mouse and menu events are turned into such positions
 * and sent out as signals.
 */
#include "views/treemap/treemap_view.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "drives/format.h"
#include "platform/qt_text.h"
#include "platform/windows.h"
#include "tree/display_text.h"

namespace volmar {

namespace {

[[nodiscard]] QColor Rgb(std::uint32_t colour)
{
    return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

// The ground of an opened directory: dark at the top, lighter each level,
// so that the frames of the levels tell apart.
[[nodiscard]] QColor LevelColour(std::uint32_t depth)
{
    // The lightening ends at level 8: depth 3 adds 36 and gives (106, 116, 128), depth 8 and
    // anything deeper add 96.
    const int step = std::min<int>(static_cast<int>(depth), 8) * 12;
    return QColor(70 + step, 80 + step, 92 + step);
}

[[nodiscard]] QRectF Box(const TileRect& r)
{
    return QRectF(r.X, r.Y, r.W, r.H);
}

}  // namespace

TreemapView::TreemapView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FlaechenbildKarte"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
    // paintEvent covers the whole widget with the image, so Qt need not clear the ground before
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TreemapView::SetSource(const TreemapSource* source, std::uint32_t top)
{
    m_source = source;
    m_top = top;
    // Cleared before the layout, or Relayout would look for the old keyboard tile in the new
    // branch.
    m_focusTile = -1;
    Rebuild();
}

void TreemapView::Rebuild()
{
    Relayout();
    update();
}

void TreemapView::Relayout()
{
    QElapsedTimer timer;
    timer.start();
    m_stale = true;
    const int focus = m_focusTile;
    const bool hadFocus = focus > 0 && focus < static_cast<int>(m_tiles.size());
    // Copied before the list is cleared, since the same position in the new list may name another
    // tile.
    const Tile kept = hadFocus ? m_tiles[focus] : Tile{};
    m_tiles.clear();
    m_focusTile = -1;
    if (m_source && m_source->Data && m_top < m_source->Data->DirectoryCount())
        m_tiles = LayOutTreemap(*m_source->Data, m_top, {0, 0, double(width()), double(height())});
    // The keyboard stays on the same tile when the size changes.
    for (std::size_t i = 1; hadFocus && i < m_tiles.size(); ++i)
        if (m_tiles[i].Parent == 0 && m_tiles[i].Directory == kept.Directory && m_tiles[i].Kind == kept.Kind
            && (kept.Kind == TileKind::Directory || m_tiles[i].File == kept.File))
            m_focusTile = static_cast<int>(i);
    m_lastRelayout = timer.nsecsElapsed();
}

void TreemapView::SetFocusTile(int tile)
{
    if (tile == m_focusTile)
        return;
    m_focusTile = tile;
    update();
}

void TreemapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No update() is needed: Qt paints a visible widget after a resize, and m_stale makes that
    // paint redraw the image.
    Relayout();
}

void TreemapView::PaintImage()
{
    QElapsedTimer timer;
    timer.start();
    m_stale = false;
    // The image is sized in device pixels while the drawing below keeps to widget pixels: at ratio
    // 1.5 a view of 800 by 600 gets an image of 1200 by 900.
    const qreal ratio = devicePixelRatioF();
    m_image = QImage(size() * ratio, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(QColor(0xF4, 0xF4, 0xF4));
    if (m_tiles.empty() || !m_source) {
        if (m_source && m_source->Data) {
            // A branch without a byte on the disk has no area to show.
            QPainter painter(&m_image);
            painter.setFont(SansPixelFont(13));
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Dieser Zweig belegt keine Bytes."));
        }
        m_lastRebuild = m_lastRelayout + timer.nsecsElapsed();
        return;
    }
    QPainter painter(&m_image);
    // Width 0 gives a cosmetic pen, one device pixel wide at whatever ratio.
    const QPen edge(QColor(0x33, 0x39, 0x3F), 0);
    QFont font = SansPixelFont(11);
    painter.setFont(font);
    for (const Tile& tile : m_tiles) {
        const QRectF box = Box(tile.Rect);
        // In a comparison an opened directory takes its colour from TileColour as well, instead of
        // the ground of its level.
        const bool frame = tile.Kind == TileKind::Directory && tile.Opened && !m_source->Comparison;
        const QColor fill = frame ? LevelColour(tile.Depth) : Rgb(TileColour(*m_source, tile));
        // A tile under 3 pixels would be nearly all edge, so it gets the fill alone.
        if (box.width() >= 3 && box.height() >= 3) {
            painter.setPen(edge);
            painter.setBrush(fill);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
        } else {
            painter.fillRect(box, fill);
        }
        const LayoutOptions options;
        if (tile.Opened && box.width() >= options.NamedWidth && box.height() >= options.NamedHeight) {
            // The name in the strip at the top of the directory.
            painter.setPen(m_source->Comparison ? Qt::black : Qt::white);
            const QRectF strip(box.x() + 4, box.y() + 1, box.width() - 8, options.NameStrip + 1);
            painter.drawText(strip, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(ToQString(DisplayName(m_source->Table->Name(tile.Directory))),
                                                              Qt::ElideRight, static_cast<int>(strip.width())));
        } else if (tile.Kind != TileKind::Rest && !tile.Opened && box.width() > 60 && box.height() > 16) {
            // A file's name takes two steps: Kept turns the directory and the file's number in it
            // into an entry, and KeptName gives the name of that entry.
            const std::string_view name = tile.Kind == TileKind::File
                                              ? m_source->Data->KeptName(m_source->Data->Kept(tile.Directory, tile.File))
                                              : m_source->Table->Name(tile.Directory);
            painter.setPen(Qt::black);
            painter.drawText(box.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop,
                             painter.fontMetrics().elidedText(ToQString(DisplayName(name)), Qt::ElideRight,
                                                              static_cast<int>(box.width()) - 6));
        }
    }
    m_lastRebuild = m_lastRelayout + timer.nsecsElapsed();
}

void TreemapView::paintEvent(QPaintEvent*)
{
    // The sizes are compared in device pixels, so a move to a screen with another ratio redraws
    // the image too.
    if (m_stale || m_image.size() != size() * devicePixelRatioF())
        PaintImage();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
    const int marked = MarkedTile();
    if (marked >= 0) {
        painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(TileBox(marked).adjusted(1, 1, -2, -2));
    }
    if (m_focusTile > 0 && m_focusTile < static_cast<int>(m_tiles.size())) {
        painter.setPen(QPen(Qt::yellow, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(TileBox(m_focusTile).adjusted(1, 1, -2, -2));
        // Drawn last, the black line takes the outermost pixel of the yellow frame and sets it off
        // from light tiles.
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(TileBox(m_focusTile).adjusted(0, 0, -1, -1));
    }
}

void TreemapView::SetMarkedDirectory(std::int64_t index)
{
    if (index == m_marked)
        return;
    m_marked = index;
    update();
}

int TreemapView::MarkedTile() const
{
    // m_marked stays set while no tile shows its directory; the answer is then -1, and the mark
    // comes back with a layout that has the tile.
    for (std::size_t i = 0; m_marked >= 0 && i < m_tiles.size(); ++i)
        if (m_tiles[i].Kind == TileKind::Directory && m_tiles[i].Directory == m_marked)
            return static_cast<int>(i);
    return -1;
}

QRect TreemapView::TileBox(int tile) const
{
    if (tile < 0 || tile >= static_cast<int>(m_tiles.size()))
        return {};
    // Rounds outwards: a tile from 10.4 to 20.2 becomes 10 to 21, so a tile narrower than a pixel
    // still has a box.
    return Box(m_tiles[tile].Rect).toAlignedRect();
}

int TreemapView::TileAtPoint(const QPoint& point) const
{
    // Looks up the middle of the pixel: the mouse at (10, 5) asks for (10.5, 5.5).
    return TileAt(m_tiles, point.x() + 0.5, point.y() + 0.5);
}

QString TreemapView::TileText(int tile) const
{
    if (!m_source || tile < 0 || tile >= static_cast<int>(m_tiles.size()))
        return {};
    const Tile& t = m_tiles[tile];
    std::string path = TreemapPath(*m_source->Table, m_source->RootName, t.Directory, m_source->Separator);
    std::int64_t files = m_source->Data->BranchFiles(t.Directory);
    if (t.Kind == TileKind::File) {
        path += m_source->Separator + DisplayName(m_source->Data->KeptName(m_source->Data->Kept(t.Directory, t.File)));
        files = 1;
    } else if (t.Kind == TileKind::Rest) {
        // For a rest tile File is no position but the number of files it gathers; 0 picks the
        // label for the directory's own space.
        files = t.File;
        path += std::string(" (") + (files > 0 ? RestLabel : DirectorySpaceLabel) + ")";
    }
    // The path is joined on outside the pattern, so a name holding %1 is not taken for a
    // placeholder.
    return ToQString(DisplayCut(path)) + QStringLiteral("\n%1 Bytes\n%2 %3")
                                             .arg(ToQString(FormatThousands(t.Usage)),
                                                  ToQString(FormatThousands(files)),
                                                  files == 1 ? QStringLiteral("Datei") : QStringLiteral("Dateien"));
}

bool TreemapView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tile's box goes to showText along with the text, and Qt hides the tip once the mouse
        // leaves that box.
        const int tile = TileAtPoint(help->pos());
        if (tile >= 0)
            QToolTip::showText(help->globalPos(), TileText(tile), this, TileBox(tile));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TreemapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const int tile = TileAtPoint(event->position().toPoint());
    if (tile >= 0)
        emit TileClicked(tile);
}

void TreemapView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Mouse) {
        const int tile = TileAtPoint(event->pos());
        if (tile >= 0)
            emit TileMenuRequested(tile, event->globalPos());
    } else if (m_focusTile >= 0 && m_focusTile < static_cast<int>(m_tiles.size())) {
        // The menu key brings no useful point, so the menu opens 16 pixels inside the tile, or at
        // the middle of a side shorter than 32: a box 20 wide and 100 high gives (10, 16).
        const QRect box = TileBox(m_focusTile);
        emit TileMenuRequested(m_focusTile, mapToGlobal(box.topLeft() + QPoint(std::min(box.width() / 2, 16),
                                                                                 std::min(box.height() / 2, 16))));
    }
    // Accepted even when no tile was hit, so that the event does not go on to the parent.
    event->accept();
}

void TreemapView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // Qt sends the first press of the pair as an ordinary mousePressEvent, so TileClicked has gone
    // out before this signal.
    const int tile = TileAtPoint(event->position().toPoint());
    if (tile >= 0)
        emit TileDoubleClicked(tile);
}

}  // namespace volmar
