#include "tests/gui/gui_test_support.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/vcl/src/testing.h"

#include "platform/vcl/src/internal_access.h"

namespace quellor::guitest {

void requireDisplay() {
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

void refuseUnansweredChoosers() {
    vcl::testing::SetOpenDialogAnswer([](const TOpenDialog& dialog, String&) {
        ADD_FAILURE() << "a file chooser (\"" << dialog.Title()
                      << "\") opened that this test does not answer; it was cancelled";
        return false;
    });
    vcl::testing::SetSelectDirectoryAnswer([](const String& caption, String&) {
        ADD_FAILURE() << "a folder chooser (\"" << caption << "\") opened that this test does not answer; it was cancelled";
        return false;
    });
}

void MainWindowTest::SetUp() {
    requireDisplay();
    refuseUnansweredChoosers();
    Application->CreateForm(&form);
    form->Show();
    Application->ProcessMessages();
}

void MainWindowTest::TearDown() {
    refuseUnansweredChoosers();
    delete form;
}

void RescueWindowTest::SetUp() {
    requireDisplay();
    refuseUnansweredChoosers();
    Application->CreateForm(&form);
    form->UseUndoStore(UndoStore(state.file("undo")), "");
    form->Show();
    Application->ProcessMessages();
}

void RescueWindowTest::TearDown() {
    refuseUnansweredChoosers();
    delete form;
    form = nullptr;
}

void RescueWindowTest::waitUntilIdle(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        Application->ProcessMessages();
        if (!form->Busy() && !form->MapPending()) {
            // What the worker posted last arrives with the next round of events.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Application->ProcessMessages();
            if (!form->Busy() && !form->MapPending()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    FAIL() << "the rescue window was still busy after " << seconds << " s";
}

void dropOn(TForm& form, const TControl& control, const std::vector<std::string>& paths) {
    const backend::Bounds b = peerOf(control).actualBounds();
    peerOf(form).simulateDropFilesAt(paths, b.left + b.width / 2, b.top + b.height / 2);
    Application->ProcessMessages();
}

backend::FormPeer& peerOf(const TForm& form) {
    backend::FormPeer* peer = InternalAccess::Peer(form);
    if (peer == nullptr) throw std::runtime_error("no peer for " + form.Name());
    return *peer;
}

backend::ControlPeer& peerOf(const TControl& control) {
    backend::ControlPeer* peer = InternalAccess::Peer(control);
    if (peer == nullptr) throw std::runtime_error("no peer for " + control.Name());
    return *peer;
}

backend::EditPeer& peerOf(const TEdit& edit) {
    return dynamic_cast<backend::EditPeer&>(peerOf(static_cast<const TControl&>(edit)));
}

backend::MemoPeer& peerOf(const TMemo& memo) {
    return dynamic_cast<backend::MemoPeer&>(peerOf(static_cast<const TControl&>(memo)));
}

void click(TButton& button) {
    dynamic_cast<backend::ButtonPeer&>(peerOf(button)).simulateClick();
    Application->ProcessMessages();
}

}  // namespace quellor::guitest
