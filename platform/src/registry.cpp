/*
 * Keeps a Windows-style registry in INI files: a root key is a file, a key path is a section in
 * it, and a value is a line in that section. Reads and writes first resolve a handle to its root
 * and path, then go through the profile functions. One process-wide state holds the open handles
 * and the folder overrides behind a single mutex. Setting a value under HKEY_CLASSES_ROOT can also
 * register a URL scheme with the Linux desktop.
 */
#include "platform/registry.h"

#include "platform/profile.h"
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// What an open HKEY points to. The root constants are matched by value in rootName and are not
// followed as pointers here.
struct HKEY__ {
    std::string root;  // file stem of the root key, e.g. "HKEY_CLASSES_ROOT"
    std::string path;  // "A\B\C", no leading or trailing separator
};

namespace {

const char* const kDefaultValueName = "@";

// An empty folder string means no override. The mutex is not recursive, so code holding it must
// not call registryFolder, configHome, dataHome or resolve.
struct State {
    std::mutex mutex;
    std::string folder;
    std::string dataHome;
    std::string configHome;
    // Handles given out by RegCreateKeyExW and not yet closed. A pointer may be followed only
    // while it is in this set.
    std::set<HKEY> open;
};

State& state()
{
    static State s;
    return s;
}

// A variable that is set but empty counts as unset and gives the fallback.
std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string homeFolder()
{
    return envOr("HOME", "/root");
}

// The folder from setDesktopFolders wins, then XDG_CONFIG_HOME, then .config under the home
// folder.
std::string configHome()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().configHome.empty())
        return state().configHome;
    return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config");
}

std::string dataHome()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().dataHome.empty())
        return state().dataHome;
    return envOr("XDG_DATA_HOME", homeFolder() + "/.local/share");
}

bool rootName(HKEY key, std::string& name)
{
    if (key == HKEY_CLASSES_ROOT) {
        name = "HKEY_CLASSES_ROOT";
        return true;
    }
    if (key == HKEY_CURRENT_USER) {
        name = "HKEY_CURRENT_USER";
        return true;
    }
    return false;
}

// Resolves a root or an open key into its root and path.
bool resolve(HKEY key, std::string& root, std::string& path)
{
    if (rootName(key, root)) {
        path.clear();
        return true;
    }
    // The handle is looked up before it is followed, so a closed or unknown pointer is compared
    // but not read. The strings are copied under the same lock because RegCloseKey may delete the
    // key once the lock is free.
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().open.count(key))
        return false;
    root = key->root;
    path = key->path;
    return true;
}

std::string rootFile(const std::string& root)
{
    return platform::registryFolder() + "/" + root + ".ini";
}

// Joins key paths; refuses empty parts, which Windows refuses as well.
bool joinPath(const std::string& parent, const std::string& sub, std::string& out)
{
    // Outer separators are dropped: parent "A" with sub "\B\" gives "A\B". An empty sub names the
    // parent itself; if the parent is empty too, the result is empty and refused.
    std::string s = sub;
    while (!s.empty() && s.front() == '\\')
        s.erase(0, 1);
    while (!s.empty() && s.back() == '\\')
        s.pop_back();
    if (s.find("\\\\") != std::string::npos)
        return false;
    // Section names end at "]" and lines at a line break.
    if (s.find_first_of("[]\r\n") != std::string::npos)
        return false;
    out = parent.empty() ? s : (s.empty() ? parent : parent + "\\" + s);
    return !out.empty();
}

// Folds ASCII letters only, in its own copies; other bytes must match exactly.
bool sameText(std::string a, std::string b)
{
    for (auto* s : {&a, &b})
        for (auto& c : *s)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
    return a == b;
}

// Finds the name without regard to ASCII case, then reads with the spelling stored in the file.
// The first match wins, and value is left alone when there is none.
bool readValue(const std::string& file, const std::string& section, const std::string& name, std::string& value)
{
    for (const auto& key : platform::profileKeys(file, section)) {
        if (sameText(key, name)) {
            value = platform::profileString(file, section, key, "");
            return true;
        }
    }
    return false;
}

// Quotes one argument of a desktop entry's Exec line, then applies the
// string escape that desktop files put on every value.
std::string execArgument(const std::string& arg)
{
    std::string quoted;
    bool needsQuotes = arg.empty();
    for (char c : arg) {
        if (std::string(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string::npos)
            needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A single percent sign starts a field code in an Exec line, so a literal one is doubled.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (needsQuotes)
        quoted = "\"" + quoted + "\"";
    // This second pass doubles the backslashes the first one wrote. The argument C:\x becomes
    // "C:\\x" in quotes, then "C:\\\\x" in the file.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Splits a Windows command line into its arguments (double quotes group).
std::vector<std::string> commandArguments(const std::string& command)
{
    std::vector<std::string> args;
    std::string cur;
    // Here any records that an argument has begun, so a pair of quotes with nothing between them
    // yields an empty argument while a run of blanks yields none. The command "C:\My App\a.exe"
    // "%1" splits into C:\My App\a.exe and %1.
    bool inQuotes = false, any = false;
    for (char c : command) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any)
                args.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any)
        args.push_back(cur);
    return args;
}

// Writes a temporary file beside the target and renames it over the target, so readers see either
// the old text or the new one. The inner scope closes the stream before the rename.
bool writeFileAtomically(const std::string& path, const std::string& text)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        // Flushing here brings out write errors, such as a full disk, while the old file is still
        // in place.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Hands a URL protocol of HKEY_CLASSES_ROOT to the desktop once both its
// "URL Protocol" value and its open command are there.
bool publishUrlProtocol(const std::string& file, const std::string& keyPath)
{
    // The scheme is the first path part: both "foo" and "foo\shell\open\command" give "foo".
    std::string scheme = keyPath.substr(0, keyPath.find('\\'));
    std::string marker, command, title;
    // The two values may be set in either order, so an incomplete protocol counts as success and a
    // later call publishes it.
    if (!readValue(file, scheme, "URL Protocol", marker) ||
        !readValue(file, scheme + "\\shell\\open\\command", kDefaultValueName, command))
        return true;
    if (!readValue(file, scheme, kDefaultValueName, title) || title.empty())
        title = scheme;
    std::string lower = scheme;
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');

    std::string exec;
    for (const auto& arg : commandArguments(command)) {
        if (!exec.empty())
            exec += ' ';
        // %1 stands for the URL in the Windows command and %u in the desktop entry. It bypasses
        // execArgument, which would double the percent sign.
        exec += (arg == "%1") ? std::string("%u") : execArgument(arg);
    }
    std::string entryName = lower + "-url-handler.desktop";
    std::string apps = dataHome() + "/applications";
    if (!platform::makeFolders(apps))
        return false;
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + title + "\nExec=" + exec +
        "\nNoDisplay=true\nTerminal=false\nMimeType=x-scheme-handler/" + lower + ";\n";
    // The entry is written before mimeapps.list names it as the default handler.
    if (!writeFileAtomically(apps + "/" + entryName, entry))
        return false;
    std::string config = configHome();
    if (!platform::makeFolders(config))
        return false;
    return platform::writeProfileString(config + "/mimeapps.list", "Default Applications", "x-scheme-handler/" + lower,
                                        entryName);
}

}  // namespace

namespace platform {

void setRegistryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().folder = folder;
}

std::string registryFolder()
{
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().folder.empty())
            return state().folder;
    }
    // Reached only after the block above has released the mutex, since configHome locks it again.
    return configHome() + "/orvo/registry";
}

void setDesktopFolders(const std::string& data, const std::string& config)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().dataHome = data;
    state().configHome = config;
}

// Works with a root or an open key and creates no handle. An empty valueName reads the key's
// default value.
bool registryValue(HKEY root, const std::string& subKey, const std::string& valueName, std::string& value)
{
    std::string rootNameText, base, path;
    if (!resolve(root, rootNameText, base) || !joinPath(base, subKey, path))
        return false;
    return readValue(rootFile(rootNameText), path, valueName.empty() ? kDefaultValueName : valueName, value);
}

}  // namespace platform

// Opens a handle without writing a section, so the key first appears in the file when a value is
// set. Each successful call makes a separate handle, even for the same path, to be closed with
// RegCloseKey. A null subKey means the parent's own path.
LONG RegCreateKeyExW(HKEY parent, const char16_t* subKey, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string root, base, path;
    if (!resolve(parent, root, base))
        return ERROR_INVALID_HANDLE;
    if (!joinPath(base, subKey ? platform::utf16ToUtf8(subKey) : std::string(), path))
        return ERROR_INVALID_PARAMETER;
    // The key's file must be writable where it lies: that is the right to
    // create keys under this root.
    if (!platform::makeFolders(platform::registryFolder()))
        return ERROR_ACCESS_DENIED;
    auto key = std::make_unique<HKEY__>();
    key->root = root;
    key->path = path;
    HKEY handle = key.release();
    std::lock_guard<std::mutex> lock(state().mutex);
    state().open.insert(handle);
    *result = handle;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD type, const BYTE* data, DWORD cbData)
{
    std::string root, path;
    if (!resolve(key, root, path))
        return ERROR_INVALID_HANDLE;
    // Only strings are stored. The size is in bytes and must be even, as UTF-16 units take two.
    if (type != REG_SZ || (cbData && !data) || cbData % 2)
        return ERROR_INVALID_PARAMETER;
    std::u16string wide(reinterpret_cast<const char16_t*>(data), cbData / 2);
    // Callers may count the terminator or not: "hi" passed as 6 bytes gives three units, and the
    // trailing zero is removed.
    while (!wide.empty() && wide.back() == 0)
        wide.pop_back();
    std::string value = platform::utf16ToUtf8(wide);
    std::string name = (valueName && *valueName) ? platform::utf16ToUtf8(valueName) : std::string(kDefaultValueName);
    // One INI line per value: line breaks cannot be kept.
    if (value.find_first_of("\r\n") != std::string::npos || name.find_first_of("=\r\n[]") != std::string::npos)
        return ERROR_INVALID_PARAMETER;
    std::string file = rootFile(root);
    // The profile reader strips one pair of enclosing quotes and the blanks
    // around a value; enclosing every value keeps it exactly as given.
    if (!platform::writeProfileString(file, path, name, "\"" + value + "\""))
        return ERROR_ACCESS_DENIED;
    // Runs after the value is stored, because publishUrlProtocol reads the values back from the
    // file.
    if (root == "HKEY_CLASSES_ROOT" && !publishUrlProtocol(file, path))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Values are passed on as they are set and nothing is held back here, so only the handle is
// checked.
LONG RegFlushKey(HKEY key)
{
    std::string root, path;
    return resolve(key, root, path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Closing a root does nothing and succeeds. Closing an open key a second time finds it gone from
// the set and answers ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key)
{
    std::string root;
    if (rootName(key, root))
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (!state().open.erase(key))
            return ERROR_INVALID_HANDLE;
    }
    // Once the handle has left the set, resolve no longer follows it, so the delete can happen
    // outside the lock.
    delete key;
    return ERROR_SUCCESS;
}
