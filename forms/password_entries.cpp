#include "forms/password_entries.h"

#include "engine/key_rule.h"
#include "forms/button_focus.h"
#include "forms/texts.h"

// The boxes take only characters that give the key a byte, at most eight, so a first entry the
// key rule refuses can only be an empty one.
std::optional<TypedPasswords> AskPasswordsTwice(MainWindowView& view) {
    view.ClearPasswords();
    if (!view.AskPasswords()) return std::nullopt;
    TypedPasswords typed{view.FirstPassword()};
    typed.agreed = typed.first == view.SecondPassword() &&
                   CheckKey(typed.first).problem == KeyCheck::Problem::None;
    if (!typed.agreed) ShowEndingMessage(view, texts::MismatchMessage, texts::ErrorTitle);
    return typed;
}
