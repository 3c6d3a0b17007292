// vcl's backend on FLTK 1.3 (X11): the display, its resolution and colours, and the
// message loop. Only platform/vcl/fltk includes FLTK, and this is the one place that
// opens the display.
#include <FL/Fl.H>
#include <FL/x.H>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/vcl/src/backend.h"

namespace vcl::fltk {
std::unique_ptr<backend::FormPeer> CreateFormPeer(const char* windowClass);
}  // namespace vcl::fltk

namespace vcl::backend {

bool connect(std::string& problem) {
    if (fl_display != nullptr) return true;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        problem = "cannot open a window: no X display is set (DISPLAY is empty)";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        problem = "cannot open a window: the X display \"" + std::string(name) + "\" does not answer";
        return false;
    }
    fl_open_display(display);
    Fl::scheme("gtk+");
    Fl::visible_focus(1);
    // Sets up Fl::awake, by which other threads wake this one (wakeMainThread).
    Fl::lock();
    return true;
}

bool connected() {
    return fl_display != nullptr;
}

std::string applicationTitle() {
    return program_invocation_short_name;
}

int screenPixelsPerInch() {
    // The desktop's logical resolution (Xft.dpi), not the one the X server computes
    // from its physical size: Xvfb claims 100 while its desktop means 96.
    const char* resources = fl_display != nullptr ? XResourceManagerString(fl_display) : nullptr;
    if (resources == nullptr) return 96;
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at == nullptr) return 96;
    errno = 0;
    const double dpi = std::strtod(at + std::strlen("Xft.dpi:"), nullptr);
    if (errno != 0 || !(dpi >= 24 && dpi <= 960)) return 96;
    return static_cast<int>(std::lround(dpi));
}

std::uint32_t systemColor(int index) {
    switch (index) {
        case 5: return 0xFFFFFF;   // window background
        case 8: return 0x000000;   // window text
        case 15: return 0xF0F0F0;  // button face
        case 18: return 0x000000;  // button text
        default: return 0xC0C0C0;
    }
}

std::unique_ptr<FormPeer> createForm() {
    static const std::string windowClass = applicationTitle();
    return fltk::CreateFormPeer(windowClass.c_str());
}

void runMessageLoop(FormPeer& mainForm) {
    while (mainForm.visible()) {
        if (Fl::wait(1e20) < 0) break;
    }
}

void processMessages() {
    Fl::check();
}

namespace {
std::atomic<void (*)()> awakeRun{nullptr};
void onAwake(void*) {
    if (auto run = awakeRun.load()) run();
}
}  // namespace

void wakeMainThread(void (*run)()) {
    awakeRun.store(run);
    Fl::awake(&onAwake, nullptr);
}

}  // namespace vcl::backend
