#include "forms/win32/form.h"

#include <exception>
#include <string>

#include "forms/win32/form_layout.h"
#include "forms/win32/message_loop.h"
#include "forms/win32/win32_text.h"

std::wstring ApplicationName() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    name = name.substr(0, name.find(L'.'));
    if (name.size() > 1) CharLowerBuffW(name.data() + 1, static_cast<DWORD>(name.size() - 1));
    return name;
}

namespace {

std::wstring FromSystemCodePage(const char* text) {
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
    if (!wide.empty()) wide.pop_back();
    return wide;
}

}  // namespace

void ShowException(const char* message) {
    MessageBoxW(GetActiveWindow(), FromSystemCodePage(message).c_str(), ApplicationName().c_str(),
                MB_OK | MB_ICONERROR);
}

// The window outlives no form: what it is told while it goes must not reach a form that is
// half destroyed.
Form::~Form() {
    if (!IsWindow(handle)) return;
    SetWindowLongPtrW(handle, DWLP_USER, 0);
    DestroyWindow(handle);
}

void Form::Create(int id, HWND owner) {
    templateId = id;
    CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), owner, Procedure,
                       reinterpret_cast<LPARAM>(this));
}

// Exceptions cannot pass through the system's code that calls this.
INT_PTR CALLBACK Form::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* form = reinterpret_cast<Form*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        form->handle = window;
        PlaceInPixels(window, form->templateId);
        form->FormCreate();
        // The focus is placed when the form is shown, not while it is hidden.
        return FALSE;
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, DWLP_USER));
    if (form == nullptr) return FALSE;
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("");
    }
    return TRUE;
}

bool ModalForm::ShowModal() {
    HWND owner = GetWindow(handle, GW_OWNER);
    EnableWindow(owner, FALSE);
    shown = true;
    opening = true;
    closedWithOk = false;
    ShowWindow(handle, SW_SHOW);
    RunEventsUntil([this] { return !shown; });
    // The owner is enabled first, so that it is what becomes active again.
    EnableWindow(owner, TRUE);
    ShowWindow(handle, SW_HIDE);
    shown = false;
    return closedWithOk;
}

void ModalForm::Close(bool ok) {
    closedWithOk = ok;
    shown = false;
}

INT_PTR ModalForm::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_ACTIVATE:
            // The dialog manager gives the focus back to where it was; a form may decide otherwise.
            if (LOWORD(wParam) == WA_INACTIVE || !opening) return FALSE;
            opening = false;
            return FormShow() ? TRUE : FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) Close(true);
            return LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL;
        case WM_CLOSE:
            Close(false);
            return TRUE;
        default:
            return FALSE;
    }
}
