/*
 * Gives the shared InformationForm the author's texts and the focus on OK; DialAuth is null until
 * the constructor has set it.
 */
#include "forms/win32/Daut.h"

#include "forms/texts.h"
#include "forms/win32/resource_ids.h"

TDialAuth* DialAuth = nullptr;

TDialAuth::TDialAuth(HWND owner)
    : InformationForm(owner, {.templateId = IDD_DAUT,
                              .caption = texts::AuthorCaption,
                              .text = texts::AuthorText,
                              .focusOnOk = true,
                              .memoFontHeight = 0}) {
    DialAuth = this;
}
