#pragma once

class QPlainTextEdit;

// The keys a read-only memo of an information dialog keeps for itself, as the class library's
// memo does: Enter, which Qt would pass on to the dialog's default button, and Ctrl+Home and
// Ctrl+End, which go to the first and the last line.
void KeepMemoKeys(QPlainTextEdit* memo);
