// The legend beneath the picture: a small box of each colour and its name,
// in one row that wraps when the window is narrow.
#pragma once

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

namespace volmar {

struct LegendEntry {
    QColor Colour;
    QString Text;
};

class TreemapLegend final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TreemapLegend)
public:
    explicit TreemapLegend(QWidget* parent = nullptr);
    void SetEntries(std::vector<LegendEntry> entries);
    [[nodiscard]] const std::vector<LegendEntry>& Entries() const { return m_entries; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the entries out in `width`; returns the height they take and,
    // when `places` is given, where each starts.
    int Flow(int width, std::vector<QPoint>* places) const;

    std::vector<LegendEntry> m_entries;
};

}  // namespace volmar
