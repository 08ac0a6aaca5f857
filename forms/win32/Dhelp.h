/*
 * An InformationForm with the help text, reached through a global pointer.
 */
#pragma once

#include "forms/win32/information_form.h"

class TDialHelp final : public InformationForm {
  public:
    explicit TDialHelp(HWND owner);
};

extern TDialHelp* DialHelp;
