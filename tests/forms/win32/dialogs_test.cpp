// The password dialog's boxes, where the focus goes in the main window and the information
// dialogs, the texts every form carries and the forms' fixed sizes.

#include <string>
#include <vector>

#include "faults.h"
#include "forms/texts.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "forms_fixture.h"

namespace {

// The folder gives the path box a target that exists, so a click on Button1 gets as far as the
// password dialog. The forms are new for each test, so no focus or text carries over from one test
// to the next.
class DialogsTest : public FormsTest {
  protected:
    // The password dialog, opened for an existing folder.
    HWND OpenPasswords() {
        SetPath(folder.Path());
        return OpenPasswordDialog();
    }
    // Waits until the button is enabled and reads "ПУСК" again: a click from the next
    // OpenPasswords on a still disabled button would open nothing.
    void CancelPasswords(HWND dialog) {
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(WaitIdle());
    }

    fixture::TempFolder folder;
};

TEST_F(DialogsTest, PasswordBoxesTakeOnlyWhatTheKeyCanHold) {
    // The first row shows the limit of eight characters: the 9 is dropped. In the others a refused
    // character vanishes and its neighbours stay. U+1F600 arrives as two UTF-16 units, and "ab"
    // shows that neither half is kept.
    const struct {
        std::wstring typed, kept;
    } cases[] = {{L"123456789", L"12345678"},
                 {L"пароль€", L"пароль€"},
                 {L"aä中b", L"ab"},
                 {L"a\U0001F600b", L"ab"}};
    for (const auto& typing : cases) {
        SCOPED_TRACE(Utf8Of(typing.typed));
        HWND dialog = OpenPasswords();
        ASSERT_NE(dialog, nullptr);
        // Each box is clicked first, because the dialog reopens with the focus where it was last
        // time and the Tab below has already moved it on.
        for (const int id : {IDC_EDIT1, IDC_EDIT2}) {
            HWND box = GetDlgItem(dialog, id);
            ASSERT_TRUE(ClickInto(box));
            Type(typing.typed);
            // Keys are handled in order: once Tab has moved the focus, every character has
            // been taken or refused.
            Press(VK_TAB);
            ASSERT_TRUE(WaitUntil([&] { return FocusOf(dialog) != box; }));
            EXPECT_EQ(Utf8Of(TextOf(box)), Utf8Of(typing.kept));
            EXPECT_EQ(SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0), L'*');
        }
        CancelPasswords(dialog);
    }
}

// Closing hides the dialog and keeps its focus, so the second opening must start in the second
// box, where Tab left it. The first opening shows that this is not simply the dialog's starting
// place.
TEST_F(DialogsTest, PasswordDialogReopensWithTheFocusWhereItWas) {
    HWND dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FocusOf(dialog), GetDlgItem(dialog, IDC_EDIT1));
    Press(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_EDIT2); }));
    CancelPasswords(dialog);
    dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == GetDlgItem(dialog, IDC_EDIT2); }));
    CancelPasswords(dialog);
}

// A screen reader names a box by the label just before it in the dialog's order of controls;
// Tab goes by that order too, from box to box to OK.
TEST_F(DialogsTest, PasswordBoxesFollowTheirLabelsAndTabGoesBoxBoxOk) {
    HWND dialog = OpenPasswords();
    ASSERT_NE(dialog, nullptr);
    std::vector<int> order, tabStops;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        order.push_back(GetDlgCtrlID(control));
        if ((GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP) != 0)
            tabStops.push_back(GetDlgCtrlID(control));
    }
    EXPECT_EQ(order, (std::vector<int>{IDC_LABEL1, IDC_EDIT1, IDC_LABEL2, IDC_EDIT2, IDC_BITBTN1}));
    EXPECT_EQ(tabStops, (std::vector<int>{IDC_EDIT1, IDC_EDIT2, IDC_BITBTN1}));
    CancelPasswords(dialog);
}

TEST_F(DialogsTest, MainWindowSelectsThePathWhenItHasTheFocusBack) {
    HWND path = Control(IDC_EDIT1);
    const auto wholeTextSelected = [path] {
        // The starting values cannot pass for a full selection: if the message filled in nothing,
        // start would stay 1. For a path of five characters the wanted answer is 0 and 5.
        DWORD start = 1, end = 0;
        SendMessageW(path, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        return FocusOf(path) == path && start == 0 && end == TextOf(path).size();
    };
    EXPECT_TRUE(WaitUntil(wholeTextSelected));
    // Drops the selection, so that the last wait can pass only if the returning focus selects the
    // text anew.
    SendMessageW(path, EM_SETSEL, 0, 0);
    HWND about = OpenFromMenu(IDM_N3, L"About Program");
    ASSERT_NE(about, nullptr);
    Press(VK_RETURN);
    EXPECT_TRUE(WaitUntil([about] { return !IsWindowVisible(about); }));
    EXPECT_TRUE(WaitUntil(wholeTextSelected));
}

// Button1 is not a default button, and the window has no OK.
TEST_F(DialogsTest, EnterInThePathBoxStartsNothing) {
    // With a folder that exists, a start set off by Enter would show the password dialog, which is
    // what the check below looks for.
    SetPath(folder.Path());
    ASSERT_TRUE(WaitForeground(Main()));
    Press(VK_RETURN);
    // Keys are handled in order: once the next one has arrived, Enter has been handled.
    Press(VK_END);
    Type(L"x");
    EXPECT_TRUE(WaitUntil([this] { return TextOf(Control(IDC_EDIT1)).back() == L'x'; }));
    EXPECT_FALSE(HasWindow(Process(), PasswordCaption));
    EXPECT_EQ(StateOfButton(), Idle());
}

// Every opening and a click into the text put the focus on OK; Tab reaches the text, which
// keeps Enter; Escape does nothing; Enter on OK closes.
TEST_F(DialogsTest, AboutAndAuthorPutTheFocusOnOk) {
    const struct {
        int item;
        const wchar_t* caption;
    } dialogs[] = {{IDM_N3, L"About Program"}, {IDM_N4, L"Author"}};
    for (const auto& opened : dialogs) {
        SCOPED_TRACE(Utf8Of(opened.caption));
        // The form is hidden, not destroyed, so the second round opens the same window again and
        // shows that it still starts on OK.
        for (int opening = 0; opening < 2; ++opening) {
            HWND dialog = OpenFromMenu(opened.item, opened.caption);
            ASSERT_NE(dialog, nullptr);
            HWND ok = GetDlgItem(dialog, IDC_BITBTN1), memo = GetDlgItem(dialog, IDC_MEMO1);
            EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == ok; }));
            Press(VK_TAB);
            EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == memo; }));
            // Both keys go to the text. Nothing is checked yet, since a dialog that has not
            // handled them would look just like one that ignored them. The click that follows
            // moves the focus to OK, and once that is seen the keys have been handled too.
            Press(VK_RETURN);
            Press(VK_ESCAPE);
            ClickAt(memo, {30, 10});
            EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == ok; }));
            EXPECT_TRUE(IsWindowVisible(dialog));
            Press(VK_RETURN);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog); }));
        }
    }
}

// Unlike About and Author, Help opens on its text and a click there leaves the focus in it. Enter
// and Escape are followed by Tab, whose move to OK proves that both were handled with the window
// still open.
TEST_F(DialogsTest, HelpTextKeepsTheFocusAndEnter) {
    HWND dialog = OpenFromMenu(IDM_VESPRA11HELP1, L"Help");
    ASSERT_NE(dialog, nullptr);
    HWND ok = GetDlgItem(dialog, IDC_BITBTN1), memo = GetDlgItem(dialog, IDC_MEMO1);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == memo; }));
    Press(VK_RETURN);
    Press(VK_ESCAPE);
    Press(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == ok; }));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(ClickInto(memo));
    Click(ok);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog); }));

    // The click on OK left the focus there, and the reopened form keeps it: Help starts on its
    // text only the first time.
    dialog = OpenFromMenu(IDM_VESPRA11HELP1, L"Help");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(dialog) == ok; }));
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(dialog); }));
}

// The last argument decides how item is read: MF_BYPOSITION counts from 0, MF_BYCOMMAND takes a
// command identifier. An item that is not found gives an empty string, and a text is cut after 63
// characters.
std::wstring MenuText(HMENU menu, UINT item, UINT by) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, item, text, 64, by);
    return text;
}

// The forms exist from start-up, hidden until they are shown.
HWND FormOfThread(HWND main, const std::wstring& caption) {
    // Carries the caption into the callback and the window out of it. EnumThreadWindows returns
    // only when the search is over, so pointers to these locals stay valid throughout.
    std::pair<const std::wstring*, HWND> search{&caption, nullptr};
    EnumThreadWindows(
        GetWindowThreadProcessId(main, nullptr),
        [](HWND window, LPARAM data) {
            auto* found = reinterpret_cast<std::pair<const std::wstring*, HWND>*>(data);
            // TRUE goes on to the next window and FALSE ends the search, so the first window with
            // exactly this caption wins. Without a match the result stays null.
            if (TextOf(window) != *found->first) return TRUE;
            found->second = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.second;
}

// A window without a font of its own answers null; GetObjectW then fills in nothing, and the empty
// face name fails the caller's check.
LOGFONTW FontOf(HWND window) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

TEST_F(DialogsTest, FormsHaveTheirSizesPlacesAndFonts) {
    const struct {
        const wchar_t* caption;
        SIZE client;
        POINT place;  // where a dialog first opens; the window manager places the main window
        int memoFontHeight;
    } forms[] = {{L"Кодировщик", {463, 106}, {}, 0},
                 {L"Пароль", {394, 147}, {315, 293}, 0},
                 {L"Help", {514, 230}, {287, 210}, -13},
                 {L"About Program", {449, 173}, {289, 273}, -11},
                 {L"Author", {492, 136}, {269, 297}, -11}};
    for (const auto& form : forms) {
        SCOPED_TRACE(Utf8Of(form.caption));
        HWND window = FormOfThread(Main(), form.caption);
        ASSERT_NE(window, nullptr);
        RECT client{}, outer{};
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The
        // window rectangle is in screen coordinates and gives the place.
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        EXPECT_EQ(client.right, form.client.cx);
        EXPECT_EQ(client.bottom, form.client.cy);
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        // Without a sizing border or a maximize box the user cannot change the size. Only the main
        // window may be minimized.
        EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX));
        EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, window == Main());
        if (window != Main()) {
            EXPECT_EQ(outer.left, form.place.x);
            EXPECT_EQ(outer.top, form.place.y);
        }
        const LOGFONTW font = FontOf(window);
        EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
        EXPECT_EQ(font.lfHeight, -11);
        // Zero marks the forms whose memo is not checked: the main window and the password dialog.
        if (form.memoFontHeight != 0) {
            const LOGFONTW memo = FontOf(GetDlgItem(window, IDC_MEMO1));
            EXPECT_EQ(std::wstring(memo.lfFaceName), L"MS Sans Serif");
            EXPECT_EQ(memo.lfHeight, form.memoFontHeight);
        }
    }
}

TEST_F(DialogsTest, FormsCarryTheSharedTexts) {
    HMENU menu = GetMenu(Main());
    // The shown texts are read while this table is built, before SetPath below replaces the path
    // box's initial text. Menu headings have no command of their own and are found by position.
    const struct {
        const char* name;
        std::wstring shown;
        const char* text;
    } rows[] = {
        {"main caption", TextOf(Main()), texts::MainWindowCaption},
        {"path box", TextOf(Control(IDC_EDIT1)), texts::PathBoxInitialText},
        {"button", TextOf(Control(IDC_BUTTON1)), texts::StartCaption},
        {"file menu", MenuText(menu, 0, MF_BYPOSITION), texts::FileMenu},
        {"exit", MenuText(menu, IDM_N5, MF_BYCOMMAND), texts::ExitItem},
        {"help menu", MenuText(menu, 1, MF_BYPOSITION), texts::HelpMenu},
        {"help item", MenuText(menu, IDM_VESPRA11HELP1, MF_BYCOMMAND), texts::HelpItem},
        {"about item", MenuText(menu, IDM_N3, MF_BYCOMMAND), texts::AboutItem},
        {"author item", MenuText(menu, IDM_N4, MF_BYCOMMAND), texts::AuthorItem},
    };
    for (const auto& row : rows) EXPECT_EQ(Utf8Of(row.shown), row.text) << row.name;

    // The item also tells how to open the form: IDC_BUTTON1 stands for a click on the button, the
    // others are menu commands.
    const struct {
        int item;
        const char* caption;
        std::vector<std::pair<int, const char*>> controls;
    } forms[] = {
        {IDC_BUTTON1,
         texts::PasswordCaption,
         {{IDC_LABEL1, texts::PasswordLabel},
          {IDC_LABEL2, texts::ConfirmationLabel},
          {IDC_BITBTN1, texts::OkCaption}}},
        {IDM_VESPRA11HELP1,
         texts::HelpCaption,
         {{IDC_MEMO1, texts::HelpText}, {IDC_BITBTN1, texts::OkCaption}}},
        {IDM_N3,
         texts::AboutCaption,
         {{IDC_MEMO1, texts::AboutText}, {IDC_BITBTN1, texts::OkCaption}}},
        {IDM_N4,
         texts::AuthorCaption,
         {{IDC_MEMO1, texts::AuthorText}, {IDC_BITBTN1, texts::OkCaption}}},
    };
    SetPath(folder.Path());
    for (const auto& form : forms) {
        SCOPED_TRACE(form.caption);
        HWND dialog = form.item == IDC_BUTTON1 ? OpenPasswordDialog()
                                               : OpenFromMenu(form.item, Utf16Of(form.caption));
        ASSERT_NE(dialog, nullptr);
        // Labels and buttons go through the same conversion as the memos, so one comparison serves
        // every control.
        for (const auto& [id, text] : form.controls)
            EXPECT_EQ(TextOf(GetDlgItem(dialog, id)), MemoTextOf(text)) << id;
        if (form.item != IDC_BUTTON1) {
            const LONG style = GetWindowLongW(GetDlgItem(dialog, IDC_MEMO1), GWL_STYLE);
            EXPECT_TRUE(style & ES_READONLY);
        }
        // Each form is closed before the next one opens, so the keyboard is free for it.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(WaitUntil([dialog] { return !IsWindowVisible(dialog); }));
    }
    EXPECT_TRUE(WaitIdle());
}

}  // namespace
