#include "forms/win32/Pasword.h"

#include "forms/texts.h"
#include "forms/win32/key_box.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"

TPassword* Password = nullptr;

namespace {

constexpr int KeyCharacters = 8;

}  // namespace

TPassword::TPassword(HWND owner) {
    Password = this;
    Create(Pasword, owner);
}

void TPassword::FormCreate() {
    SetWindowTextUtf8(handle, texts::PasswordCaption);
    SetWindowTextUtf8(Control(Label1), texts::PasswordLabel);
    SetWindowTextUtf8(Control(Label2), texts::ConfirmationLabel);
    SetWindowTextUtf8(Control(BitBtn1), texts::OkCaption);
    for (const int box : {Edit1, Edit2}) {
        SendMessageW(Control(box), EM_LIMITTEXT, KeyCharacters, 0);
        SendMessageW(Control(box), EM_SETPASSWORDCHAR, L'*', 0);
        AcceptOnlyKeyCharacters(Control(box));
    }
}

void TPassword::Clear() {
    SetWindowTextW(Control(Edit1), L"");
    SetWindowTextW(Control(Edit2), L"");
}

std::string TPassword::FirstPassword() const {
    return PasswordOf(Control(Edit1));
}

std::string TPassword::SecondPassword() const {
    return PasswordOf(Control(Edit2));
}
