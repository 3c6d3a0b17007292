// One cold start of the window program, measured from outside: the time from fork to
// the program's top-level window being mapped, and the process's peak resident memory
// once the window has been closed again. Prints "<milliseconds> <peak-KiB>".
// Usage: startup_probe PROGRAM [WINDOW-CLASS]   (needs an X display)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool hasClass(Display* display, Window window, const std::string& wanted) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool match = hint.res_name != nullptr && wanted == hint.res_name;
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return match;
}

void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe PROGRAM [WINDOW-CLASS]\n");
        return 2;
    }
    const std::string windowClass = argc > 2 ? argv[2] : "quellor";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 1;
    }
    // Without a window manager a top-level window is a child of the root: its mapping
    // arrives as a MapNotify on the root.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window mapped = 0;
    while (mapped == 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && hasClass(display, event.xmap.window, windowClass)) mapped = event.xmap.window;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Let the first paint happen before closing, as a user would see it.
    usleep(200 * 1000);
    askToClose(display, mapped);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 1;
    XCloseDisplay(display);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_probe: the program ended with status %d\n", status);
        return 1;
    }
    std::printf("%.2f %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(), usage.ru_maxrss);
    return 0;
}
