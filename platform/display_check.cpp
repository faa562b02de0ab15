#include "platform/display_check.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace volmar {

namespace {

enum class WindowSystem { X11, Wayland };

// The X connection of a check that answered, its library and how to close
// it; see CloseDisplayCheck(). Touched by the main thread alone, before and
// just after the toolkit starts.
void* g_keptLibrary = nullptr;
void* g_keptConnection = nullptr;
void (*g_keptDisconnect)(void*) = nullptr;

// The value of the toolkit's option `name` ("-platform", also written with
// two dashes), empty when it is not given.
std::string OptionValue(int argc, char** argv, std::string_view name)
{
    std::string value;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() > 2 && arg.substr(0, 2) == "--")
            arg.remove_prefix(1);
        if (arg == name)
            value = argv[i + 1];
    }
    return value;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The window systems the toolkit tries, in its order; false when it is
// asked for a platform of another kind, which this check leaves alone.
bool RequestedSystems(int argc, char** argv, std::vector<WindowSystem>& systems)
{
    std::string platforms = OptionValue(argc, argv, "-platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty()) {
        // The toolkit's own choice: Wayland first in a Wayland session.
        if (Environment("XDG_SESSION_TYPE").find("wayland") != std::string::npos)
            systems.push_back(WindowSystem::Wayland);
        systems.push_back(WindowSystem::X11);
        return true;
    }
    std::size_t start = 0;
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb")
            systems.push_back(WindowSystem::X11);
        else if (name.rfind("wayland", 0) == 0)
            systems.push_back(WindowSystem::Wayland);
        else if (!name.empty())
            return false;
        start = end + 1;
    }
    return !systems.empty();
}

// Tries a connection through the client library; nothing when the library
// cannot be loaded (then the toolkit's plugin cannot work either, and the
// toolkit says so itself).
std::optional<bool> Connects(WindowSystem system, const std::string& display)
{
    const char* const library = system == WindowSystem::X11 ? "libxcb.so.1" : "libwayland-client.so.0";
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    std::optional<bool> connected;
    const char* name = display.empty() ? nullptr : display.c_str();
    if (system == WindowSystem::X11) {
        using Connect = void* (*)(const char*, int*);
        using HasError = int (*)(void*);
        using Disconnect = void (*)(void*);
        auto connect = reinterpret_cast<Connect>(::dlsym(handle, "xcb_connect"));
        auto hasError = reinterpret_cast<HasError>(::dlsym(handle, "xcb_connection_has_error"));
        auto disconnect = reinterpret_cast<Disconnect>(::dlsym(handle, "xcb_disconnect"));
        if (connect && hasError && disconnect) {
            void* connection = connect(name, nullptr);
            connected = connection && hasError(connection) == 0;
            if (*connected && !g_keptLibrary) {
                // Kept until the toolkit has a connection of its own.
                g_keptLibrary = handle;
                g_keptConnection = connection;
                g_keptDisconnect = disconnect;
                return connected;
            }
            if (connection)
                disconnect(connection);  // also an erroneous one, which xcb allocated
        }
    } else {
        using Connect = void* (*)(const char*);
        using Disconnect = void (*)(void*);
        auto connect = reinterpret_cast<Connect>(::dlsym(handle, "wl_display_connect"));
        auto disconnect = reinterpret_cast<Disconnect>(::dlsym(handle, "wl_display_disconnect"));
        if (connect && disconnect) {
            void* connection = connect(name);
            connected = connection != nullptr;
            if (connection)
                disconnect(connection);
        }
    }
    ::dlclose(handle);
    return connected;
}

// What one variable says of its display that could not be reached.
std::string Unreached(const char* variable, const std::string& value)
{
    if (value.empty())
        return std::string(variable) + " ist nicht gesetzt";
    return std::string(variable) + "=" + value + " antwortet nicht";
}

}  // namespace

std::optional<std::string> UnreachableDisplay(int argc, char** argv)
{
    std::vector<WindowSystem> systems;
    if (!RequestedSystems(argc, argv, systems))
        return std::nullopt;
    std::string xDisplay = OptionValue(argc, argv, "-display");
    if (xDisplay.empty())
        xDisplay = Environment("DISPLAY");
    const std::string waylandDisplay = Environment("WAYLAND_DISPLAY");
    bool triedX = false;
    bool triedWayland = false;
    for (const WindowSystem system : systems) {
        // X needs a name; Wayland falls back to its default socket.
        if (system == WindowSystem::X11 && xDisplay.empty()) {
            triedX = true;
            continue;
        }
        // A Wayland socket named without a path lies in XDG_RUNTIME_DIR; the
        // client library would complain of its absence on standard error.
        if (system == WindowSystem::Wayland && waylandDisplay.rfind('/', 0) != 0
            && Environment("XDG_RUNTIME_DIR").empty()) {
            triedWayland = true;
            continue;
        }
        const std::optional<bool> connected =
            Connects(system, system == WindowSystem::X11 ? xDisplay : waylandDisplay);
        if (!connected || *connected)
            return std::nullopt;
        (system == WindowSystem::X11 ? triedX : triedWayland) = true;
    }
    std::string reason = "keine grafische Anzeige erreichbar: ";
    if (triedX)
        reason += Unreached("DISPLAY", xDisplay);
    if (triedWayland)
        reason += std::string(triedX ? ", " : "") + Unreached("WAYLAND_DISPLAY", waylandDisplay);
    else if (waylandDisplay.empty())
        reason += ", WAYLAND_DISPLAY ist nicht gesetzt";
    else
        reason += ", WAYLAND_DISPLAY gilt nur mit XDG_SESSION_TYPE=wayland oder QT_QPA_PLATFORM=wayland";
    return reason + " (ohne Anzeige gibt volmar-report die Laufwerke als Text aus)";
}

void CloseDisplayCheck()
{
    if (!g_keptLibrary)
        return;
    g_keptDisconnect(g_keptConnection);
    ::dlclose(g_keptLibrary);
    g_keptLibrary = nullptr;
    g_keptConnection = nullptr;
    g_keptDisconnect = nullptr;
}

}  // namespace volmar
