/*
 * Draws small colour boxes with their names in rows that wrap at the widget's width. Flow alone
 * decides the places, both for the height the layout asks for and for the painting, so the two
 * agree as long as font and width are the same.
 */
#include "views/treemap/treemap_legend.h"

#include <QFontMetrics>
#include <QPainter>

namespace volmar {

namespace {

constexpr int Swatch = 12;
constexpr int Gap = 14;
constexpr int RowGap = 4;

}  // namespace

TreemapLegend::TreemapLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FlaechenbildLegende"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TreemapLegend::SetEntries(std::vector<LegendEntry> entries)
{
    m_entries = std::move(entries);
    updateGeometry();
    update();
}

int TreemapLegend::Flow(int width, std::vector<QPoint>* places) const
{
    const QFontMetrics metrics(font());
    const int rowHeight = std::max(Swatch, metrics.height());
    int x = 0;
    int y = 0;
    for (const LegendEntry& entry : m_entries) {
        const int w = Swatch + 4 + metrics.horizontalAdvance(entry.Text);
        // The first entry of a row is not wrapped, so one wider than the widget still gets a
        // place. At width 100, entries of 60 and 50 would end at 60 + 14 + 50 = 124, so the second
        // starts a new row.
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight + RowGap;
        }
        if (places)
            places->push_back(QPoint(x, y));
        x += w + Gap;
    }
    return m_entries.empty() ? 0 : y + rowHeight;
}

int TreemapLegend::heightForWidth(int width) const
{
    // The 4 extra pixels leave 2 above the rows and 2 below; paintEvent moves the entries down by
    // the upper 2.
    return Flow(width, nullptr) + 4;
}

QSize TreemapLegend::sizeHint() const
{
    return {400, heightForWidth(400)};
}

void TreemapLegend::paintEvent(QPaintEvent*)
{
    std::vector<QPoint> places;
    Flow(width(), &places);
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int rowHeight = std::max(Swatch, metrics.height());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const QPoint at = places[i] + QPoint(0, 2);
        painter.setPen(Qt::black);
        painter.setBrush(m_entries[i].Colour);
        painter.drawRect(at.x(), at.y() + (rowHeight - Swatch) / 2, Swatch - 1, Swatch - 1);
        painter.drawText(QRect(at.x() + Swatch + 4, at.y(), width(), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         m_entries[i].Text);
    }
}

}  // namespace volmar
