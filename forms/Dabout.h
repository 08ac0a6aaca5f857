#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TDialAbt;
}

// The about box. The focus goes to OK at every opening and after a click in the text, so
// Enter closes it unless the user has tabbed into the text.
class TDialAbt : public QDialog {
    Q_OBJECT

  public:
    explicit TDialAbt(QWidget* parent = nullptr);
    ~TDialAbt() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void Memo1MouseDown();

    std::unique_ptr<Ui::TDialAbt> ui;
};

extern TDialAbt* DialAbt;
