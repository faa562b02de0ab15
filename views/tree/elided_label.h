// A panel for a path that may be longer than the panel: it keeps the whole
// text (text() is what was set) and paints as much as fits, shortened in the
// middle with "…" so that the start and the last directory stay in sight.
// Whole characters only: no letter is cut in two. While the text is
// shortened, the tooltip shows it whole.
#pragma once

#include <QLabel>

namespace volmar {

class ElidedLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidedLabel)
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as painted now: text() itself when it fits.
    [[nodiscard]] QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] QRect TextRect() const;
};

}  // namespace volmar
