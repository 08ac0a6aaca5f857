#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TDialAuth;
}

// The author box. The focus goes to OK at every opening and after a click in the text, so
// Enter closes it unless the user has tabbed into the text.
class TDialAuth : public QDialog {
    Q_OBJECT

  public:
    explicit TDialAuth(QWidget* parent = nullptr);
    ~TDialAuth() override;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void Memo1MouseDown();

    std::unique_ptr<Ui::TDialAuth> ui;
};

extern TDialAuth* DialAuth;
