// Kaydet's window "Dll Kayıt": it does the whole job when it is shown, then the program ends.
// A failure is shown in a message box that names it, and ends Kaydet with the failure's code;
// with /S (a silent install) nothing is shown and the code alone tells.
#include <windows.h>

#include "KaydetUnit.h"

namespace {

bool silent = false;
int exitCode = 0;

// The job; on a failure its message (unless silent) and its exit code.
void installAndSay(HWND owner) {
    try {
        kaydet::install();
    } catch (const kaydet::Failure& failure) {
        exitCode = failure.code;
        if (!silent)
            MessageBoxW(owner, failure.text.c_str(), L"Dll Kay\u0131t", MB_OK | MB_ICONERROR);
    }
}

bool silentRequested() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    bool found = false;
    for (int i = 1; i < count; ++i)
        if (lstrcmpiW(arguments[i], L"/S") == 0) found = true;
    LocalFree(arguments);
    return found;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam) PostMessageW(window, WM_APP, 0, 0);
            break;
        case WM_APP:  // FormShow: the window is on the screen
            installAndSay(window);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    // DLLs only from the system folder and Kaydet's own (the administrators' folder).
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    silent = silentRequested();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"TForm1";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowExW(0, L"TForm1", L"Dll Kay\u0131t", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 251, 102, nullptr, nullptr, instance, nullptr);
    if (!window) {
        installAndSay(nullptr);  // no window station (a service, say): the job all the same
        return exitCode;
    }
    ShowWindow(window, silent ? SW_HIDE : (show == SW_HIDE ? SW_SHOWNORMAL : show));
    UpdateWindow(window);
    if (silent) PostMessageW(window, WM_APP, 0, 0);  // a hidden window gets no WM_SHOWWINDOW
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exitCode;
}
