#pragma once

#include "forms/win32/form.h"

// The help, about and author boxes: a read-only memo and an OK button.
class InformationForm : public ModalForm {
  public:
    struct Settings {
        int templateId;
        const char* caption;
        const char* text;
        // Every opening and every mouse press on the memo put the focus on OK, so that Enter
        // closes the box unless the user has tabbed into the memo.
        bool focusOnOk;
        // In pixels; 0 keeps the form's font.
        int memoFontHeight;
    };

  protected:
    InformationForm(HWND owner, const Settings& settings);
    ~InformationForm() override;

  private:
    void FormCreate() override;
    bool FormShow() override;
    void Memo1MouseDown();
    static LRESULT CALLBACK MemoProcedure(HWND memo, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR form);

    Settings settings;
    HFONT memoFont = nullptr;
};
