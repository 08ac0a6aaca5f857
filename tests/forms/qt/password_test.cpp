// The password dialog on its own: how it closes and what its boxes accept.

#include <QLineEdit>
#include <QStringEncoder>
#include <QTest>
#include <optional>

#include "engine/key_rule.h"

#include "forms/qt/Pasword.h"
#include "forms_fixture.h"

// These tests call exec() themselves, which returns once the dialog has closed. The script that
// closes it must therefore exist before the call.
class PasswordTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { CreateForms(); }
    // The tests share one dialog, and its boxes keep their text after it closes.
    void init() {
        Password->Edit1->clear();
        Password->Edit2->clear();
    }

    void EscapeDoesNotCloseButTheCloseBoxCancels();
    void EnterGivesOk();
    void BoxesTakeOnlyWhatTheKeyCanHold_data();
    void BoxesTakeOnlyWhatTheKeyCanHold();
    void KeyRuleAgreesWithTheSystemCodec();
};

void PasswordTest::EscapeDoesNotCloseButTheCloseBoxCancels() {
    // Starts as false, so the check below also fails if the step never ran.
    bool visibleAfterEscape = false;
    ModalScript script{[&](QWidget* modal) {
        QTest::keyClick(Password->Edit1, Qt::Key_Escape);
        visibleAfterEscape = modal->isVisible();
        modal->close();
    }};
    QCOMPARE(Password->exec(), QDialog::Rejected);
    QVERIFY(visibleAfterEscape);
    QVERIFY(script.Finished());
}

void PasswordTest::EnterGivesOk() {
    ModalScript script{TypePasswords(QStringLiteral("ab"), QStringLiteral("ab"))};
    QCOMPARE(Password->exec(), QDialog::Accepted);
    QCOMPARE(Password->Edit1->text(), QStringLiteral("ab"));
}

void PasswordTest::BoxesTakeOnlyWhatTheKeyCanHold_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("ninth character") << "123456789"
                                     << "12345678";
    QTest::newRow("Cyrillic and euro sign") << "пароль€"
                                            << "пароль€";
    // A refused character is dropped by itself: the b typed after two of them is still taken.
    QTest::newRow("letters outside the code page") << "aä中b"
                                                   << "ab";
    // The emoji is typed as two surrogates, and both must be refused.
    QTest::newRow("character outside the basic plane") << "a\U0001F600b"
                                                       << "ab";
}

void PasswordTest::BoxesTakeOnlyWhatTheKeyCanHold() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    for (QLineEdit* box : {Password->Edit1, Password->Edit2}) {
        ModalScript script{[&](QWidget* modal) {
            // The keys go straight to the box, whichever one has the focus.
            TypeText(box, typed);
            modal->close();
        }};
        Password->exec();
        QCOMPARE(box->text(), kept);
        // One asterisk for each character kept, so the password is not readable on screen.
        QCOMPARE(box->displayText(), QString(kept.size(), QLatin1Char('*')));
    }
}

// Every unit of the basic plane, against the code page as the system's codec knows it.
void PasswordTest::KeyRuleAgreesWithTheSystemCodec() {
    QStringList disagreements;
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        // A new stateless encoder for each unit keeps a lone surrogate from being held over and
        // paired with the next.
        QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
        QVERIFY(encoder.isValid());
        const QChar character(static_cast<char16_t>(unit));
        const QByteArray bytes = encoder.encode(QStringView(&character, 1));
        // Stays empty where the codec has no single byte for the unit; the rule must then give no
        // byte either. U+0000 differs from that: a byte of value 0 is still a value.
        std::optional<char> expected;
        if (!encoder.hasError() && bytes.size() == 1) expected = bytes.front();
        if (Windows1251ByteOf(static_cast<char16_t>(unit)) != expected)
            disagreements.append(
                QStringLiteral("U+%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')));
    }
    // Compared as one string, so a failure names the disagreeing units together and not just the
    // first.
    QCOMPARE(disagreements.join(QLatin1Char(' ')), QString());
}

QTEST_MAIN(PasswordTest)
#include "password_test.moc"
