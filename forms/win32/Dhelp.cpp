/*
 * Gives the shared InformationForm the help text, but unlike the About and Author forms without
 * focusOnOk and with a memo font height of 13.
 */
#include "forms/win32/Dhelp.h"

#include "forms/texts.h"
#include "forms/win32/resource_ids.h"

TDialHelp* DialHelp = nullptr;

TDialHelp::TDialHelp(HWND owner)
    : InformationForm(owner, {.templateId = IDD_DHELP,
                              .caption = texts::HelpCaption,
                              .text = texts::HelpText,
                              .focusOnOk = false,
                              .memoFontHeight = 13}) {
    DialHelp = this;
}
