#include "forms/win32/Pasword.h"

#include "forms/texts.h"
#include "forms/win32/key_box.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"

TPassword* Password = nullptr;

TPassword::TPassword(HWND owner) {
    Password = this;
    Create(IDD_PASWORD, owner);
}

void TPassword::FormCreate() {
    SetWindowTextUtf8(handle, texts::PasswordCaption);
    SetWindowTextUtf8(Control(IDC_LABEL1), texts::PasswordLabel);
    SetWindowTextUtf8(Control(IDC_LABEL2), texts::ConfirmationLabel);
    SetWindowTextUtf8(Control(IDC_BITBTN1), texts::OkCaption);
    for (const int box : {IDC_EDIT1, IDC_EDIT2}) {
        SendMessageW(Control(box), EM_LIMITTEXT, texts::PasswordBoxCharacters, 0);
        SendMessageW(Control(box), EM_SETPASSWORDCHAR, L'*', 0);
        AcceptOnlyKeyCharacters(Control(box));
    }
}

// The window is created once, in the constructor, so the boxes would keep an earlier job's
// password until emptied here.
void TPassword::Clear() {
    SetWindowTextW(Control(IDC_EDIT1), L"");
    SetWindowTextW(Control(IDC_EDIT2), L"");
}

std::string TPassword::FirstPassword() const {
    return PasswordOf(Control(IDC_EDIT1));
}

std::string TPassword::SecondPassword() const {
    return PasswordOf(Control(IDC_EDIT2));
}
