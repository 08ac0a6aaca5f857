// The real program started on a path, as the shell starts it for a file or folder dropped on
// its icon: the path waits in the path box, whatever its script, and nothing starts by itself.

#include <string>
#include <vector>

#include "faults.h"
#include "files.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "window_driver.h"

namespace {

// Under Wine the build's own paths are reached through drive Z:.
std::wstring ProgramPath() {
    std::string path = VESPRA_PROGRAM;
    // "/build/x.exe" becomes "Z:/build/x.exe"; a path that starts with a drive letter stays as it
    // is.
    if (path.front() == '/') path = "Z:" + path;
    return Utf16Of(path);
}

// Keeps an argument with spaces in one piece. It must hold no quote and not end in a backslash,
// which would escape the closing quote.
std::wstring Quoted(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

// Owns one run of the program, from its start to the closing of its handles. The handles and the
// id mean something only when started is true.
class ProgramOnArguments {
  public:
    explicit ProgramOnArguments(const std::vector<std::wstring>& arguments) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it is built in a string of its own.
        // With no application name passed, the first quoted part names the program.
        std::wstring command = Quoted(ProgramPath());
        for (const std::wstring& argument : arguments) command += L" " + Quoted(argument);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != FALSE;
    }
    ~ProgramOnArguments() {
        if (!started) return;
        // A test that leaves early has not closed the window, so the wait runs out after 20
        // seconds and the process is ended rather than left behind. ADD_FAILURE is used because a
        // fatal assertion returns, which a destructor does not allow.
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the program was still running";
            TerminateProcess(process.hProcess, 1);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    DWORD Id() const { return process.dwProcessId; }
    // STILL_ACTIVE (259) stands for a program that did not end in time, so it can't pass for the
    // expected 0. The handles stay open for the destructor.
    DWORD ExitCodeAfterClose(HWND main) const {
        PostMessageW(main, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    bool started = false;
    PROCESS_INFORMATION process{};
};

TEST(OpeningPath, TheProgramOpensWithThePathItWasStartedOn) {
    SKIP_WITHOUT_DISPLAY();
    fixture::TempFolder folder;
    // Greek, Chinese and an emoji: none of them has a Windows-1251 byte.
    const std::string name = "\xCE\xB1\xCE\xB2 \xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x93\x81 файл.txt";
    const std::wstring file = Utf16Of(fixture::Join(folder.Path(), name));
    const fixture::Bytes plain = fixture::RandomBytes(3000, 2);
    fixture::WriteBytes(fixture::Join(folder.Path(), name), plain);
    const std::wstring initialText = L"Введите имя файла или папки";
    const std::wstring tooLong = Utf16Of(folder.Path()) + L"\\" + std::wstring(600, L'a');
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        std::wstring pathBox;
    } cases[] = {
        {"a file outside the code page", {file}, file},
        {"the folder", {Utf16Of(folder.Path())}, Utf16Of(folder.Path())},
        {"options passed over, the first path taken", {L"-x", file, L"other"}, file},
        {"no argument", {}, initialText},
        {"a path longer than the box", {tooLong}, initialText},
    };
    // The program is a local of the loop body, so one run is over before the next begins.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        ProgramOnArguments program(example.arguments);
        ASSERT_TRUE(program.started);
        HWND main = WaitForWindow(program.Id(), L"Кодировщик");
        ASSERT_NE(main, nullptr);

        EXPECT_EQ(Utf8Of(TextOf(GetDlgItem(main, Edit1))), Utf8Of(example.pathBox));
        EXPECT_EQ(TextOf(GetDlgItem(main, Button1)), L"ПУСК");
        EXPECT_FALSE(HasWindow(program.Id(), L"Пароль"));
        EXPECT_EQ(program.ExitCodeAfterClose(main), 0u);
    }
    // Compared after all the runs, so a change made by any of them shows.
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(fixture::Join(folder.Path(), name)), plain));
}

}  // namespace
