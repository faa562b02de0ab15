// The documentation viewer "Programmdokumentation".
#pragma once

#include <QWidget>

namespace volmar {

class TForm4 final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm4)
public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;
};

}  // namespace volmar
