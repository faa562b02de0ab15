// The order form "Bestellformular-Dialog".
#pragma once

#include <QDialog>

namespace volmar {

class TBestellDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TBestellDialog)
public:
    explicit TBestellDialog(QWidget* parent = nullptr);
    ~TBestellDialog() override;
};

}  // namespace volmar
