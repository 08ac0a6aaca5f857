/*
 * Gives the shared InformationForm the About texts and the focus on OK; DialAbt is null until the
 * constructor has set it.
 */
#include "forms/win32/Dabout.h"

#include "forms/texts.h"
#include "forms/win32/resource_ids.h"

TDialAbt* DialAbt = nullptr;

TDialAbt::TDialAbt(HWND owner)
    : InformationForm(owner, {.templateId = IDD_DABOUT,
                              .caption = texts::AboutCaption,
                              .text = texts::AboutText,
                              .focusOnOk = true,
                              .memoFontHeight = 0}) {
    DialAbt = this;
}
