#include "tests/gui/gui_test_support.h"

#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/vcl/src/internal_access.h"

namespace quellor::guitest {

void RequireDisplay() {
    // An X server without -noreset resets when its last client leaves and refuses
    // connections for a moment; with tests starting and ending in parallel, that
    // moment comes often. Try for a few seconds before calling the display missing.
    String problem;
    bool available = false;
    for (int attempt = 0; attempt < 50 && !available; ++attempt) {
        available = TApplication::DisplayAvailable(problem);
        if (!available) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(available) << "these tests need a display: " << problem;
    Application->Initialize();
}

void MainWindowTest::SetUp() {
    RequireDisplay();
    Application->CreateForm(&form);
    form->Show();
    Application->ProcessMessages();
}

void MainWindowTest::TearDown() {
    delete form;
}

backend::FormPeer& PeerOf(const TForm& form) {
    backend::FormPeer* peer = InternalAccess::Peer(form);
    if (peer == nullptr) throw std::runtime_error("no peer for " + form.Name());
    return *peer;
}

backend::ControlPeer& PeerOf(const TControl& control) {
    backend::ControlPeer* peer = InternalAccess::Peer(control);
    if (peer == nullptr) throw std::runtime_error("no peer for " + control.Name());
    return *peer;
}

backend::EditPeer& PeerOf(const TEdit& edit) {
    return dynamic_cast<backend::EditPeer&>(PeerOf(static_cast<const TControl&>(edit)));
}

backend::MemoPeer& PeerOf(const TMemo& memo) {
    return dynamic_cast<backend::MemoPeer&>(PeerOf(static_cast<const TControl&>(memo)));
}

void Click(TButton& button) {
    dynamic_cast<backend::ButtonPeer&>(PeerOf(button)).simulateClick();
    Application->ProcessMessages();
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
            ("quellor-gui-" + std::to_string(seed()) + "-" + std::to_string(seed()));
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

}  // namespace quellor::guitest
