/*
 * Creates the main window and its dialogs and connects the window to the engine.
 */
#include "forms/qt/forms.h"

#include "engine/job.h"
#include "forms/qt/Dabout.h"
#include "forms/qt/Daut.h"
#include "forms/qt/Dhelp.h"
#include "forms/qt/Pasword.h"
#include "forms/qt/Rix1.h"

std::unique_ptr<TForm1> MakeForms(const QString& openingPath) {
    auto form1 = std::make_unique<TForm1>();
    new TPassword(form1.get());
    new TDialHelp(form1.get());
    new TDialAbt(form1.get());
    new TDialAuth(form1.get());
    form1->OpenOnPath(openingPath);
    // The display is a member of the window, so this pointer holds only while the window lives.
    JobWindow = &form1->Display();
    return form1;
}
