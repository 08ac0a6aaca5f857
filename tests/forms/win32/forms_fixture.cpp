/*
 * Runs the program's forms on a second thread while the test thread drives them with messages,
 * clicks and keys, and waits for what they show. The two sides share the job's state, WorkerThread
 * above all. It is therefore reset before the forms start, and at the end the worker is waited for
 * first, then the main window is closed, and only then is the worker's handle released.
 */
#include "forms_fixture.h"

#include <ostream>

#include "forms/win32/forms.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "platform/thread.h"

const wchar_t* const FinishedText = L"Кодировка закончена!";
const wchar_t* const StateTitle = L"Состояние";
const wchar_t* const ErrorTitle = L"Ошибка";
const wchar_t* const PasswordCaption = L"Пароль";

void PrintTo(const ButtonState& state, std::ostream* out) {
    *out << Utf8Of(state.caption) << (state.enabled ? ", enabled" : ", disabled");
}

ButtonState Idle() {
    return {L"ПУСК", true};
}

ButtonState Preparing() {
    return {L"СТОП", false};
}

FormsThread::FormsThread(const RecoveryCalls& recovery) {
    // The calls are captured by copy, because the thread goes on using them after the constructor
    // has returned.
    thread = std::thread([this, recovery] {
        RunFormsOnPath({}, recovery);
        ended = true;
    });
    main = WaitForWindow(GetCurrentProcessId(), L"Кодировщик");
    if (main != nullptr && !recovery.listLeftFiles) WaitForeground(main);
}

bool FormsThread::WaitForEnd() {
    return WaitUntil([this] { return ended.load(); });
}

FormsThread::~FormsThread() {
    if (!ended) PostMessageW(main, WM_CLOSE, 0, 0);
    if (!WaitForEnd()) {
        ADD_FAILURE() << "the main window did not close";
        // Joining would block for as long as the window stays open, and destroying a thread that
        // is still joinable would end the whole test program.
        thread.detach();
        return;
    }
    thread.join();
}

void FormsTest::SetUp() {
    SKIP_WITHOUT_DISPLAY();
    ResetJobState();
    forms = std::make_unique<FormsThread>();
    ASSERT_NE(Main(), nullptr);
}

void FormsTest::TearDown() {
    WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); });
    forms.reset();
    platform::ReleaseThread(WorkerThread);
    // Tests of refused starts expect null here, so no handle may remain from an earlier job.
    WorkerThread = nullptr;
}

ButtonState FormsTest::StateOfButton() const {
    return {TextOf(Control(IDC_BUTTON1)), IsWindowEnabled(Control(IDC_BUTTON1)) != FALSE};
}

bool FormsTest::WaitIdle() const {
    // Caption and enabled state are compared together: "ПУСК" on a disabled button means a job
    // that is still stopping.
    return WaitUntil([this] { return StateOfButton() == Idle(); });
}

void FormsTest::SetPath(const std::string& path) const {
    SetText(Control(IDC_EDIT1), Utf16Of(path));
}

HWND FormsTest::OpenPasswordDialog() const {
    Click(Control(IDC_BUTTON1));
    HWND dialog = WaitForWindow(Process(), PasswordCaption);
    if (dialog != nullptr) {
        EXPECT_TRUE(WaitForeground(dialog));
    }
    return dialog;
}

void FormsTest::TypePasswords(HWND dialog, const std::wstring& first,
                              const std::wstring& second) const {
    // The dialog may reopen with the focus in the second box, so the first is clicked before
    // typing.
    EXPECT_TRUE(ClickInto(GetDlgItem(dialog, IDC_EDIT1)));
    Type(first);
    Press(VK_TAB);
    Type(second);
    Press(VK_RETURN);
}

ShownBox FormsTest::RunJob(const std::wstring& password) const {
    HWND dialog = OpenPasswordDialog();
    if (dialog == nullptr) return {};
    TypePasswords(dialog, password, password);
    ShownBox shown = AcceptBox(Process(), StateTitle);
    EXPECT_TRUE(WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); }));
    return shown;
}

HWND FormsTest::OpenFromMenu(int item, const std::wstring& caption) const {
    PostMessageW(Main(), WM_COMMAND, item, 0);
    HWND dialog = WaitForWindow(Process(), caption);
    if (dialog != nullptr) {
        EXPECT_TRUE(WaitForeground(dialog));
    }
    return dialog;
}

WaitingHoldingDisplay::~WaitingHoldingDisplay() {
    WaitUntil([] { return !platform::ThreadIsRunning(WorkerThread); });
}

bool WaitingHoldingDisplay::WaitHolding() const {
    return WaitUntil([this] { return Holding(); });
}
