/*
 * Fills a dialog with the caption, text and font of its settings and subclasses the memo to steer
 * keys and focus. Creating the dialog calls FormCreate before the constructor returns. After that
 * each opening passes through FormShow and each message to the memo through MemoProcedure, and
 * both send the focus to OK when the settings ask for it.
 */
#include "forms/win32/information_form.h"

#include <windows.h>

#include <commctrl.h>

#include "forms/texts.h"
#include "forms/win32/form_layout.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"

namespace {

bool IsMouseButtonDown(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as this message instead of WM_LBUTTONDOWN.
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

// What the memo asks of the dialog manager: never its select-all on focus, which would mark
// the whole text; Tab and Escape always for the dialog, since a memo in a dialog would close
// it on Escape. Enter is the memo's when its template says ES_WANTRETURN, else it presses OK.
LRESULT MemoDialogCode(LRESULT code, const MSG* message) {
    code &= ~DLGC_HASSETSEL;
    // The message is null when the dialog manager asks in general and not about one key.
    if (message == nullptr || message->message != WM_KEYDOWN) return code;
    switch (message->wParam) {
        case VK_TAB:
        case VK_ESCAPE:
            // DLGC_WANTMESSAGE has the same value as DLGC_WANTALLKEYS, so clearing it withdraws
            // both claims.
            return code & ~(DLGC_WANTMESSAGE | DLGC_WANTTAB);
        default:
            return code;
    }
}

}  // namespace

InformationForm::InformationForm(HWND owner, const Settings& formSettings)
    : settings(formSettings) {
    // The settings have to be in place by now: FormCreate reads them during this call. A class
    // derived from this one is not yet constructed then, so its own FormCreate would not be
    // called.
    Create(settings.templateId, owner);
}

InformationForm::~InformationForm() {
    // The base destructor destroys the window only after this part of the object is gone; the
    // memo's last messages must not come here with a pointer to it.
    RemoveWindowSubclass(Control(IDC_MEMO1), MemoProcedure, 0);
    if (memoFont != nullptr) DeleteObject(memoFont);
}

void InformationForm::FormCreate() {
    SetWindowTextUtf8(handle, settings.caption);
    SetWindowTextW(Control(IDC_MEMO1), MemoTextOf(settings.text).c_str());
    SetWindowTextUtf8(Control(IDC_BITBTN1), texts::OkCaption);
    if (settings.memoFontHeight != 0) {
        // A negative height asks for the height of the characters without the internal leading: 13
        // at 144 dots per inch gives -20.
        memoFont =
            CreateFontW(-ScaledToScreen(handle, settings.memoFontHeight), 0, 0, 0, FW_NORMAL, FALSE,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
        SendMessageW(Control(IDC_MEMO1), WM_SETFONT, reinterpret_cast<WPARAM>(memoFont), FALSE);
    }
    SetWindowSubclass(Control(IDC_MEMO1), MemoProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

bool InformationForm::FormShow() {
    if (settings.focusOnOk) SetFocus(Control(IDC_BITBTN1));
    // True makes ModalForm answer the activation as handled, so that the dialog manager does not
    // put the focus back where it was.
    return settings.focusOnOk;
}

void InformationForm::Memo1MouseDown() {
    if (settings.focusOnOk) SetFocus(Control(IDC_BITBTN1));
}

LRESULT CALLBACK InformationForm::MemoProcedure(HWND memo, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR formData) {
    auto* form = reinterpret_cast<InformationForm*>(formData);
    // The memo handles the message first, since it takes the focus itself on a left press; moving
    // the focus to OK before that would be undone.
    const LRESULT result = DefSubclassProc(memo, message, wParam, lParam);
    if (message == WM_GETDLGCODE)
        return MemoDialogCode(result, reinterpret_cast<const MSG*>(lParam));
    if (IsMouseButtonDown(message)) form->Memo1MouseDown();
    return result;
}
