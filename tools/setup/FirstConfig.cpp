// The installer's step that writes the first Config.ini (a deferred custom
// action of Tovirel.msi, entry WriteFirstConfig).
//
// Its data (the property CustomActionData, which the installer hands to a
// deferred step) is tab-separated: the program's folder, then triples of
// section, key and value. Empty values are left out, so that the program's
// own default applies. The key dbpass goes to tovirel-ini's --password on
// its standard input, never on a command line, and must come last: its
// value is the rest of the data, so a password may hold any character.
//
// An existing Config.ini is never touched: an upgrade, a repair and a
// reinstallation keep what the workstation's administrator set. A new file
// is written beside it under another name and moved into place only once
// every key is in, so a failed step leaves no half-written Config.ini.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

namespace {

const wchar_t kConfigName[] = L"Config.ini";
const wchar_t kPartName[] = L"Config.ini.setup";
const wchar_t kIniTool[] = L"tovirel-ini.exe";
const wchar_t kPasswordKey[] = L"dbpass";

void logLine(MSIHANDLE install, const std::wstring &text, bool error = false) {
    const MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, L"Tovirel: [1]");
    MsiRecordSetStringW(record, 1, text.c_str());
    MsiProcessMessage(install,
                      error ? INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK) : INSTALLMESSAGE_INFO,
                      record);
    MsiCloseHandle(record);
}

std::wstring property(MSIHANDLE install, const wchar_t *name) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA)
        return std::wstring();
    std::wstring value(size + 1, L'\0');
    size = DWORD(value.size());
    if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS)
        return std::wstring();
    value.resize(size);
    return value;
}

// One argument as the C runtime and CommandLineToArgvW read it back.
void appendQuoted(std::wstring &line, const std::wstring &arg) {
    if (!line.empty())
        line += L' ';
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += arg[i];
    }
    line += L'"';
}

std::string utf8(const std::wstring &text) {
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring fromUtf8(const std::string &text) {
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

struct Run {
    bool started = false;
    DWORD exitCode = 0;
    std::wstring output; // what the tool said on its standard output and error
};

// Runs tovirel-ini with the arguments, input on its standard input.
Run runIniTool(const std::wstring &tool, const std::vector<std::wstring> &args,
               const std::string &input, const std::wstring &folder) {
    Run run;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0))
        return run;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        CloseHandle(inRead);
        CloseHandle(inWrite);
        return run;
    }
    // Only the child's ends are inherited.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring line;
    appendQuoted(line, tool);
    for (const auto &a : args)
        appendQuoted(line, a);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    PROCESS_INFORMATION pi{};
    run.started = CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                 folder.c_str(), &si, &pi) != FALSE;
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (run.started) {
        DWORD written = 0;
        if (!input.empty())
            WriteFile(inWrite, input.data(), DWORD(input.size()), &written, nullptr);
        CloseHandle(inWrite);
        inWrite = nullptr;
        std::string said;
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0)
            said.append(buffer, got);
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
            said.pop_back();
        run.output = fromUtf8(said);
    }
    if (inWrite)
        CloseHandle(inWrite);
    CloseHandle(outRead);
    return run;
}

struct Entry {
    std::wstring section, key, value;
};

// Splits the custom action's data; false when it is malformed.
bool parse(const std::wstring &data, std::wstring &folder, std::vector<Entry> &entries) {
    size_t pos = 0;
    auto next = [&](std::wstring &field) {
        if (pos > data.size())
            return false;
        const size_t tab = data.find(L'\t', pos);
        field = data.substr(pos, tab == std::wstring::npos ? std::wstring::npos : tab - pos);
        pos = tab == std::wstring::npos ? data.size() + 1 : tab + 1;
        return true;
    };
    if (!next(folder) || folder.empty())
        return false;
    while (pos <= data.size()) {
        Entry e;
        if (!next(e.section) || !next(e.key) || pos > data.size())
            return false;
        if (e.key == kPasswordKey) {
            e.value = data.substr(pos);
            pos = data.size() + 1;
        } else if (!next(e.value)) {
            return false;
        }
        entries.push_back(e);
    }
    return true;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall WriteFirstConfig(MSIHANDLE install) {
    std::wstring folder;
    std::vector<Entry> entries;
    if (!parse(property(install, L"CustomActionData"), folder, entries)) {
        logLine(install, L"the step's data is malformed; Config.ini is not written", true);
        return ERROR_INSTALL_FAILURE;
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    const std::wstring config = folder + kConfigName, part = folder + kPartName;
    const std::wstring tool = folder + kIniTool;

    if (GetFileAttributesW(config.c_str()) != INVALID_FILE_ATTRIBUTES) {
        logLine(install, config + L" exists and is kept as it is");
        return ERROR_SUCCESS;
    }
    DeleteFileW(part.c_str());
    for (const Entry &e : entries) {
        if (e.value.empty())
            continue;
        const bool password = e.key == kPasswordKey;
        // A password that holds a line break would be cut at it by
        // tovirel-ini, which reads one line: refuse it rather than store a
        // part of it.
        if (password && e.value.find_first_of(L"\r\n") != std::wstring::npos) {
            DeleteFileW(part.c_str());
            logLine(install, L"the password holds a line break; Config.ini is not written", true);
            return ERROR_INSTALL_FAILURE;
        }
        const Run run = runIniTool(tool,
                                   {part, e.section, e.key, password ? L"--password" : e.value},
                                   password ? utf8(e.value) + "\n" : std::string(), folder);
        if (!run.started || run.exitCode != 0) {
            DeleteFileW(part.c_str());
            std::wstring why = run.started ? L"tovirel-ini ended with " +
                                                 std::to_wstring(run.exitCode)
                                           : L"tovirel-ini could not be started (" +
                                                 std::to_wstring(GetLastError()) + L")";
            if (!run.output.empty())
                why += L": " + run.output;
            logLine(install, L"writing [" + e.section + L"] " + e.key + L" failed, " + why +
                                 L"; Config.ini is not written",
                    true);
            return ERROR_INSTALL_FAILURE;
        }
    }
    if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) {
        logLine(install, L"no value to write; the program writes its first Config.ini itself");
        return ERROR_SUCCESS;
    }
    if (!MoveFileExW(part.c_str(), config.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(part.c_str());
        // Another hand wrote Config.ini meanwhile: that one stays.
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            logLine(install, config + L" appeared meanwhile and is kept as it is");
            return ERROR_SUCCESS;
        }
        logLine(install, L"moving the new Config.ini into place failed (" +
                             std::to_wstring(error) + L")",
                true);
        return ERROR_INSTALL_FAILURE;
    }
    logLine(install, L"wrote " + config);
    return ERROR_SUCCESS;
}
