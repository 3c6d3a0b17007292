#include "GuiTestSupport.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "fltk_peers.h"

namespace quellor::guitest {

void RequireDisplay() {
    // An X server without -noreset resets when its last client leaves and refuses
    // connections for a moment; with tests starting and ending in parallel, that
    // moment comes often. Try for a few seconds before calling the display missing.
    String problem;
    bool available = false;
    for (int attempt = 0; attempt < 50 && !available; ++attempt) {
        available = TApplication::DisplayAvailable(problem);
        if (!available) ::usleep(100 * 1000);
    }
    ASSERT_TRUE(available) << "these tests need an X display: " << problem;
    Application->Initialize();
}

Fl_Widget& LiveWidget(const TControl& control) {
    Fl_Widget* widget = control.Peer() != nullptr ? vcl::fltk::WidgetOf(*control.Peer()) : nullptr;
    if (widget == nullptr) throw std::runtime_error("no live widget for " + control.Name());
    return *widget;
}

Fl_Window& LiveWindow(const TForm& form) {
    Fl_Window* window = form.Peer() != nullptr ? vcl::fltk::WindowOf(*form.Peer()) : nullptr;
    if (window == nullptr) throw std::runtime_error("no live window for " + form.Name());
    return *window;
}

std::vector<std::uint8_t> AviBytes(std::uint32_t listSize, std::size_t total, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(total, fill);
    const auto put = [&](std::size_t at, const char* fourcc) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(fourcc[i]);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, "RIFF");
    put32(4, static_cast<std::uint32_t>(total - 8));
    put(8, "AVI ");
    put(12, "LIST");
    put32(16, listSize);
    put(20, "hdrl");
    return bytes;
}

TempDir::TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("quellor-gui-" + std::to_string(::getpid()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

struct BoxWatch {
    MessageBoxSeen seen;
    int polls = 0;
};

void collectButtons(Fl_Group& group, std::vector<Fl_Button*>& out) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        if (auto* button = dynamic_cast<Fl_Button*>(child)) out.push_back(button);
        if (auto* inner = child->as_group()) collectButtons(*inner, out);
    }
}

void pollForBox(void* data) {
    auto* watch = static_cast<BoxWatch*>(data);
    Fl_Window* box = Fl::modal();
    if (box == nullptr || !box->shown()) {
        // Give up after about five seconds: the action showed no box.
        if (++watch->polls < 500) Fl::repeat_timeout(0.01, pollForBox, data);
        return;
    }
    watch->seen.shown = true;
    watch->seen.caption = box->label() != nullptr ? box->label() : "";
    std::vector<Fl_Button*> buttons;
    collectButtons(*box, buttons);
    for (int i = 0; i < box->children(); ++i) {
        Fl_Widget* child = box->child(i);
        if (dynamic_cast<Fl_Button*>(child) == nullptr && child->label() != nullptr) watch->seen.text = child->label();
    }
    for (Fl_Button* b : buttons) watch->seen.buttons.emplace_back(b->label() != nullptr ? b->label() : "");
    if (!buttons.empty()) buttons.front()->do_callback();
}

}  // namespace

MessageBoxSeen AnswerMessageBoxDuring(const std::function<void()>& action) {
    BoxWatch watch;
    Fl::add_timeout(0.01, pollForBox, &watch);
    action();
    Fl::remove_timeout(pollForBox, &watch);
    return watch.seen;
}

}  // namespace quellor::guitest
