/*
 * An InformationForm that differs only in its constructor's settings, reached through a global
 * pointer.
 */
#pragma once

#include "forms/win32/information_form.h"

class TDialAbt final : public InformationForm {
  public:
    explicit TDialAbt(HWND owner);
};

extern TDialAbt* DialAbt;
