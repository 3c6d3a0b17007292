#include <vcl.h>

#include <windows.h>

#include <cstdio>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/internal_access.h"

namespace vcl {
namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

bool TApplication::DisplayAvailable(String& problem) {
    return backend::connected() || backend::connect(problem);
}

void TApplication::Initialize() {
    String problem;
    if (!DisplayAvailable(problem)) throw Exception(problem);
    title_ = backend::applicationTitle();
    initialized_ = true;
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    backend::runMessageLoop(*InternalAccess::Peer(*mainForm_));
    mainForm_ = nullptr;
    DestroyComponents();
}

void TApplication::ProcessMessages() {
    backend::processMessages();
}

void TApplication::ShowException(const Exception& e) {
    if (!backend::connected()) {
        std::fprintf(stderr, "%s: %s\n", title_.empty() ? "error" : title_.c_str(), e.Message.c_str());
        return;
    }
    MessageBoxA(static_cast<HWND>(mainForm_ != nullptr ? mainForm_->Handle() : nullptr), e.Message.c_str(),
                title_.c_str(), MB_OK);
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(e.what()));
    } catch (...) {
        ShowException(Exception("An exception of unknown type occurred"));
    }
}

}  // namespace vcl
