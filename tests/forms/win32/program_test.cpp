// The real program, started as a user starts it or on a path: a whole job from its window, and
// what the system shows of the file (icon, version).

#include <cstring>
#include <string>
#include <vector>

#include "faults.h"
#include "files.h"
#include "forms/opening_path.h"
#include "forms/win32/resource_ids.h"
#include "forms/win32/win32_text.h"
#include "window_driver.h"

namespace {

// Under Wine the build's own paths are reached through drive Z:.
std::wstring ProgramPath() {
    std::string path = VESPRA_PROGRAM;
    if (path.front() == '/') path = "Z:" + path;
    return Utf16Of(path);
}

std::wstring Quoted(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

class Program {
  public:
    explicit Program(const std::vector<std::wstring>& arguments = {}) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = Quoted(ProgramPath());
        for (const std::wstring& argument : arguments) command += L" " + Quoted(argument);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != FALSE;
    }
    ~Program() {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            ADD_FAILURE() << "the program was still running";
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    DWORD ExitCodeAfterClose(HWND window) const {
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }

    bool started = false;
    PROCESS_INFORMATION process{};
};

TEST(Program, EncodesAFileFromItsWindowWithACyrillicPassword) {
    SKIP_WITHOUT_DISPLAY();
    fixture::TempFolder folder;
    const std::string file = fixture::Join(folder.Path(), "letter.txt");
    const fixture::Bytes plain = fixture::RandomBytes(5000, 7);
    fixture::WriteBytes(file, plain);
    Program program;
    ASSERT_TRUE(program.started);
    const DWORD id = program.process.dwProcessId;
    HWND main = WaitForWindow(id, L"Кодировщик");
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitForeground(main));

    SetText(GetDlgItem(main, IDC_EDIT1), Utf16Of(file));
    Click(GetDlgItem(main, IDC_BUTTON1));
    HWND dialog = WaitForWindow(id, L"Пароль");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForeground(dialog));
    Type(L"ключ");
    Press(VK_TAB);
    Type(L"ключ");
    Press(VK_RETURN);
    const ShownBox shown = AcceptBox(id, L"Состояние");
    EXPECT_EQ(Utf8Of(shown.text), "Кодировка закончена!");
    EXPECT_TRUE(WaitUntil([main] { return TextOf(GetDlgItem(main, IDC_BUTTON1)) == L"ПУСК"; }));
    EXPECT_TRUE(
        fixture::SameBytes(fixture::ReadBytes(file), fixture::Encoded(plain, "\xEA\xEB\xFE\xF7")));

    EXPECT_EQ(program.ExitCodeAfterClose(main), 0u);
}

// The entry belongs to the application's window, which owns the main window and is named
// after the program file: minimizing the main window minimizes it, restoring it brings the
// main window back, and its close command closes the program.
TEST(Program, TaskBarEntryIsTheApplicationsNamedAfterTheProgramFile) {
    SKIP_WITHOUT_DISPLAY();
    Program program;
    ASSERT_TRUE(program.started);
    HWND main = WaitForWindow(program.process.dwProcessId, L"Кодировщик");
    ASSERT_NE(main, nullptr);
    HWND application = GetWindow(main, GW_OWNER);
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(Utf8Of(TextOf(application)), "vespra");
    EXPECT_TRUE(IsWindowVisible(application));
    EXPECT_EQ(GetWindow(application, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongW(main, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    ASSERT_TRUE(WaitForeground(main));

    PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsIconic(application); }));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(main); }));
    PostMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(application) && IsWindowVisible(main); }));
    EXPECT_TRUE(WaitForeground(main));

    EXPECT_EQ(program.ExitCodeAfterClose(application), 0u);
}

TEST(Program, CarriesItsIconAndVersion) {
    HMODULE image = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceW(image, L"MAINICON", RT_GROUP_ICON), nullptr);
    HRSRC version = FindResourceW(image, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(version, nullptr);
    const auto* info = static_cast<const BYTE*>(LockResource(LoadResource(image, version)));
    // VS_VERSIONINFO: its length, value length and type, the key, then VS_FIXEDFILEINFO.
    const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(info + 40);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 1));
    FreeLibrary(image);
}

// What the system reads before it starts the program: the systems it is made for, the
// density awareness and the visual styles in its manifest, and Windows 8 as the oldest
// system in its header, the first with the calls it waits with.
TEST(Program, DeclaresWhatItNeedsOfTheSystem) {
    HMODULE image = LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(resource, nullptr);
    const std::string manifest(
        static_cast<const char*>(LockResource(LoadResource(image, resource))),
        SizeofResource(image, resource));
    FreeLibrary(image);
    for (const char* part : {"PerMonitorV2", "<dpiAware", "Microsoft.Windows.Common-Controls",
                             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "asInvoker"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;

    const fixture::Bytes file = fixture::ReadBytes(Utf8Of(ProgramPath()));
    ASSERT_GT(file.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, file.data(), sizeof dos);
    IMAGE_NT_HEADERS64 nt;
    ASSERT_GE(file.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof nt);
    std::memcpy(&nt, file.data() + dos.e_lfanew, sizeof nt);
    EXPECT_EQ(nt.OptionalHeader.MajorSubsystemVersion, 6);
    EXPECT_EQ(nt.OptionalHeader.MinorSubsystemVersion, 2);
    EXPECT_EQ(nt.OptionalHeader.MajorOperatingSystemVersion, 6);
    EXPECT_EQ(nt.OptionalHeader.MinorOperatingSystemVersion, 2);
}

// The screen's density as Wine takes it from the registry when a program starts.
class ScreenDensity {
  public:
    explicit ScreenDensity(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
        DWORD size = sizeof before;
        had = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&before), &size) == ERROR_SUCCESS;
        RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~ScreenDensity() {
        if (had)
            RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before),
                           sizeof before);
        else
            RegDeleteValueW(key, L"LogPixels");
        RegCloseKey(key);
    }

  private:
    HKEY key = nullptr;
    DWORD before = 0;
    bool had = false;
};

// At 144 pixels per inch the forms' sizes, given at 96, are half as large again in pixels:
// the same size to the eye, drawn sharp rather than stretched by the system.
TEST(Program, ScalesItsFormsToTheScreensDensity) {
    SKIP_WITHOUT_DISPLAY();
    const ScreenDensity dense(144);
    Program program;
    ASSERT_TRUE(program.started);
    HWND main = WaitForWindow(program.process.dwProcessId, L"Кодировщик");
    ASSERT_NE(main, nullptr);
    RECT client{}, button{};
    GetClientRect(main, &client);
    GetWindowRect(GetDlgItem(main, IDC_BUTTON1), &button);

    EXPECT_NEAR(client.right, 463 * 3 / 2, 1);
    EXPECT_NEAR(client.bottom, 106 * 3 / 2, 1);
    EXPECT_NEAR(button.right - button.left, 449 * 3 / 2, 1);
    EXPECT_NEAR(button.bottom - button.top, 33 * 3 / 2, 1);
    EXPECT_EQ(program.ExitCodeAfterClose(main), 0u);
}

// Started on a path, as the shell starts it for a file or folder dropped on its icon: the path
// waits in the path box, whatever its script, and nothing starts by itself.
TEST(Program, OpensWithThePathItWasStartedOn) {
    SKIP_WITHOUT_DISPLAY();
    fixture::TempFolder folder;
    // Greek, Chinese and an emoji: none of them has a Windows-1251 byte.
    const std::string name = "\xCE\xB1\xCE\xB2 \xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x93\x81 файл.txt";
    const std::wstring file = Utf16Of(fixture::Join(folder.Path(), name));
    const fixture::Bytes plain = fixture::RandomBytes(3000, 2);
    fixture::WriteBytes(fixture::Join(folder.Path(), name), plain);
    const std::wstring initialText = L"Введите имя файла или папки";
    const std::wstring tooLong = Utf16Of(folder.Path()) + L"\\" + std::wstring(600, L'a');
    const std::wstring dashed = L"-report.txt";
    const struct {
        const char* name;
        std::vector<std::wstring> arguments;
        std::wstring pathBox;
    } cases[] = {
        {"a file outside the code page", {file}, file},
        {"the folder", {Utf16Of(folder.Path())}, Utf16Of(folder.Path())},
        {"options passed over, the first path taken", {L"-x", file, L"other"}, file},
        {"a name beginning with a dash after the options' end", {L"--", dashed}, dashed},
        {"no argument", {}, initialText},
        // Shortened in its middle rather than cut, which might name a parent folder.
        {"a path longer than the box", {tooLong}, Utf16Of(PathBoxTextOf(Utf8Of(tooLong), 500))},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        Program program(example.arguments);
        ASSERT_TRUE(program.started);
        HWND main = WaitForWindow(program.process.dwProcessId, L"Кодировщик");
        ASSERT_NE(main, nullptr);

        EXPECT_EQ(Utf8Of(TextOf(GetDlgItem(main, IDC_EDIT1))), Utf8Of(example.pathBox));
        EXPECT_EQ(TextOf(GetDlgItem(main, IDC_BUTTON1)), L"ПУСК");
        EXPECT_FALSE(HasWindow(program.process.dwProcessId, L"Пароль"));
        EXPECT_EQ(program.ExitCodeAfterClose(main), 0u);
    }
    EXPECT_TRUE(fixture::SameBytes(fixture::ReadBytes(fixture::Join(folder.Path(), name)), plain));
}

}  // namespace
