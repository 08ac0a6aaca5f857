#pragma once

#include <string>

#include "forms/win32/form.h"

// The dialog in which the key is typed twice. The start control empties and reads its boxes.
class TPassword final : public ModalForm {
  public:
    explicit TPassword(HWND owner);

    void Clear();
    std::string FirstPassword() const;
    std::string SecondPassword() const;

  private:
    void FormCreate() override;
};

extern TPassword* Password;
