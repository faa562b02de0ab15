// The product information dialog "...über".
#pragma once

#include <QDialog>

namespace volmar {

class TAboutDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAboutDialog)
public:
    explicit TAboutDialog(QWidget* parent = nullptr);
    ~TAboutDialog() override;
};

}  // namespace volmar
