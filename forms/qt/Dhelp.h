#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TDialHelp;
}

// The help text. Its memo keeps the focus it is given, so the text can be scrolled by keys.
class TDialHelp : public QDialog {
    Q_OBJECT

  public:
    explicit TDialHelp(QWidget* parent = nullptr);
    ~TDialHelp() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<Ui::TDialHelp> ui;
};

extern TDialHelp* DialHelp;
