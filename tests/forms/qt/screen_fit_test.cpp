// The windows on a screen that is small in the forms' pixels, as a scaled display makes it:
// each form opens inside the screen's available part, where its Part places it when it fits,
// and the completion message naming long file names stays inside too, each name's end shown.
// Run on several screens and scales (QT_SCALE_FACTOR).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "engine/job.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"
#include "forms_fixture.h"
#include "long_names.h"

namespace {

QRect AvailableArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Where each form's Part first places it, in the forms' pixels.
struct FirstPlace {
    QWidget* form;
    QPoint position;
};

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { CreateForms(); }
    void init() { ResetJobState(); }

    void FormsOpenInsideTheScreen();
    void CompletionMessageWithLongNamesFitsTheScreen();
};

void ScreenFitTest::FormsOpenInsideTheScreen() {
    const QList<FirstPlace> forms{{Form1, {282, 302}},
                                  {Password, {315, 293}},
                                  {DialHelp, {287, 210}},
                                  {DialAbt, {289, 273}},
                                  {DialAuth, {269, 297}}};
    for (const FirstPlace& place : forms) {
        place.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(place.form));
        const QRect frame = place.form->frameGeometry();
        QVERIFY2(AvailableArea().contains(frame),
                 qPrintable(place.form->objectName() + QStringLiteral(" at %1,%2 %3x%4")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())));
        const bool fitsWhereItsPartSays =
            AvailableArea().contains(QRect(place.position, frame.size()));
        if (fitsWhereItsPartSays) QCOMPARE(frame.topLeft(), place.position);
        if (place.form != Form1) place.form->hide();
    }
}

// Files the job must leave alone, read-only, with names too long to break, alike but for their
// numbers at the end: the message names ten of them.
void ScreenFitTest::CompletionMessageWithLongNamesFitsTheScreen() {
    QTemporaryDir folder;
    QStringList ends;
    for (const std::string& end : MakeHeldFilesWithLongNames(folder.path().toStdString()))
        ends.append(QString::fromStdString(end));
    PathBox()->setText(folder.path());
    QRect frame;
    QString text;
    bool wordsFit = true;
    ModalScript script{
        TypePasswords(QStringLiteral("k"), QStringLiteral("k")), [&](QWidget* modal) {
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            frame = modal->frameGeometry();
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            text = box->text();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                if (label->text() != text) continue;
                const QFontMetrics metrics(label->font());
                for (const QString& line : text.split(QLatin1Char('\n')))
                    for (const QString& word : line.split(QLatin1Char(' ')))
                        wordsFit &=
                            metrics.horizontalAdvance(word) <= label->contentsRect().width();
            }
            box->button(QMessageBox::Ok)->click();
        }};
    ClickStartButton();
    WaitForJobEnd();
    QTRY_VERIFY(script.Finished());

    QVERIFY2(AvailableArea().contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                             .arg(frame.x())
                                                             .arg(frame.y())
                                                             .arg(frame.width())
                                                             .arg(frame.height())));
    QVERIFY(wordsFit);
    // Ten names, each told apart by its own end; the rest counted.
    const QStringList lines = text.split(QLatin1Char('\n'));
    QSet<QString> named;
    for (const QString& line : lines)
        for (const QString& end : ends)
            if (line.endsWith(end) && line.contains(QStringLiteral("…"))) named.insert(end);
    QVERIFY2(named.size() == 10, qPrintable(text));
    QVERIFY2(lines.first().startsWith(QStringLiteral("Кодировка закончена!")), qPrintable(text));
}

QTEST_MAIN(ScreenFitTest)
#include "screen_fit_test.moc"
