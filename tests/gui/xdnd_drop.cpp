// Drops files onto an X window as a desktop's file manager does: the XDND protocol
// (enter, position, drop) at a point of the window, the paths offered as a
// text/uri-list from the XdndSelection, for tests that drag with no file manager.
// Usage: xdnd_drop WINDOW-ID X Y PATH...   (X, Y: a point of the window's client area)
// Exit status 0 once the target has finished the drop, 1 when it refused it or
// answered nothing within a few seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList, textPlain, utf8, string,
        targets;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)),
          enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)),
          status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)),
          finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)),
          actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False)),
          textPlain(XInternAtom(d, "text/plain", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)),
          string(XA_STRING),
          targets(XInternAtom(d, "TARGETS", False)) {}
};

// file:///a%20b.avi: every byte but the unreserved ones and "/" escaped.
std::string uriOf(const char* path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char* p = path; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (std::isalnum(byte) != 0 || std::strchr("/-._~", *p) != nullptr) {
            uri += *p;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 15];
        }
    }
    return uri;
}

void sendMessage(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &event);
    XFlush(d);
}

// Answers a request for the selection: the list in any text form, or which forms there are.
void answer(Display* d, const Atoms& atoms, const XSelectionRequestEvent& request, const std::string& list) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = request.property != None ? request.property : request.target;
    if (request.target == atoms.targets) {
        const Atom offered[] = {atoms.targets, atoms.uriList, atoms.textPlain, atoms.utf8, atoms.string};
        XChangeProperty(d, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 5);
    } else if (request.target == atoms.uriList || request.target == atoms.textPlain || request.target == atoms.utf8 ||
               request.target == atoms.string) {
        XChangeProperty(d, request.requestor, reply.xselection.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    } else {
        reply.xselection.property = None;
    }
    XSendEvent(d, request.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// The next event within the time left; false when none came.
bool nextEvent(Display* d, XEvent& event, std::chrono::steady_clock::time_point deadline) {
    while (XPending(d) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
    }
    XNextEvent(d, &event);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW-ID X Y PATH...\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "xdnd_drop: cannot open the display\n");
        return 1;
    }
    const Atoms atoms(d);
    const Window window = std::strtoul(argv[1], nullptr, 0);
    std::string list;
    for (int i = 4; i < argc; ++i) list += uriOf(argv[i]) + "\r\n";

    // The drop goes to the top-level window that says it takes drops (XdndAware).
    Window target = window;
    for (Window w = window;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            XFree(data);
            target = w;
            break;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &root, &parent, &children, &n) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), std::atoi(argv[2]), std::atoi(argv[3]), &rootX, &rootY, &child);

    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
    const long src = static_cast<long>(source);
    sendMessage(d, target, atoms.enter, src, 5L << 24, static_cast<long>(atoms.uriList), static_cast<long>(atoms.textPlain),
                static_cast<long>(atoms.utf8));
    sendMessage(d, target, atoms.position, src, 0, (long{rootX} << 16) | rootY, CurrentTime,
                static_cast<long>(atoms.actionCopy));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    int status = 1;
    XEvent event;
    while (nextEvent(d, event, deadline)) {
        if (event.type == SelectionRequest) {
            answer(d, atoms, event.xselectionrequest, list);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "xdnd_drop: the window refuses the drop there\n");
                sendMessage(d, target, XInternAtom(d, "XdndLeave", False), src, 0, 0, 0, 0);
                break;
            }
            sendMessage(d, target, atoms.drop, src, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            status = 0;
            break;
        }
    }
    if (status != 0 && dropped) std::fprintf(stderr, "xdnd_drop: the window never finished the drop\n");
    if (status != 0 && !dropped) std::fprintf(stderr, "xdnd_drop: the window never answered\n");
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return status;
}
