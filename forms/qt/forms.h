#pragma once

#include <QString>
#include <memory>

class TForm1;

// The program's five forms, made as at start-up: in their order, the main window first and
// the dialogs owned by it, each reached through its reference (Form1, Password, DialHelp,
// DialAbt, DialAuth). The main window is opened on the path the program was started with, if
// any, and made the engine's display. Deleting it deletes the others.
std::unique_ptr<TForm1> MakeForms(const QString& openingPath = QString());
