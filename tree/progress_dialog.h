// The scan progress dialog: stays on top while a drive is read.
#pragma once

#include <QDialog>

namespace volmar {

class TForm3 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm3)
public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;
};

}  // namespace volmar
