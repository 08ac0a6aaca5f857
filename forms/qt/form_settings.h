#pragma once

class QWidget;

// "MS Sans Serif" exists only on Windows; DejaVu Sans has the Cyrillic glyphs the forms need.
// Call before a form is built.
void UseFallbackFonts();

// DejaVu Sans is about a quarter wider than "MS Sans Serif" at the same height, and the forms'
// texts are laid out for the latter: narrowed, it fits them without wrapping. Call once the
// form is built.
void NarrowFallbackFont(QWidget* form);

// Qt places a new top-level window where the window manager likes; the forms open where their
// .ui file says, in the dynamic property firstPosition, when the form fits the screen's
// available part there, and are moved inside it when they do not (a scaled display makes the
// screen smaller in the forms' pixels). Call once the form has its size.
void MoveToFirstPosition(QWidget* form);
// Moves the window inside the screen's available part whenever it is shown.
void KeepOnScreen(QWidget* window);

class QPushButton;
class QPlainTextEdit;

// The OK buttons carry the class library's OK glyph beside their caption.
void ShowOkGlyph(QPushButton* button);

// An information dialog's caption, memo text and OK button, texts in UTF-8.
void ShowInformationTexts(QWidget* dialog, const char* caption, QPlainTextEdit* memo,
                          const char* text, QPushButton* ok);

// A memo without a scroll bar must show every line of its text; Qt's inner margin is wider
// than the class library's and would push the last line out of view.
void ShowWholeText(QPlainTextEdit* memo);

// Builds a form from its .ui description in the program's fonts, and places it where the
// description says it first opens.
template <typename Form, typename Description>
void BuildForm(Form* form, Description& description) {
    UseFallbackFonts();
    description.setupUi(form);
    NarrowFallbackFont(form);
    MoveToFirstPosition(form);
}
