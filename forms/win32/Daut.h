/*
 * An InformationForm with the author's text, reached through a global pointer.
 */
#pragma once

#include "forms/win32/information_form.h"

class TDialAuth final : public InformationForm {
  public:
    explicit TDialAuth(HWND owner);
};

extern TDialAuth* DialAuth;
