#include "app/quellor_app.h"

#include <vcl.h>

#include <new>

#include "ui/Unit1.h"

namespace quellor {

namespace {
const char kOutOfMemory[] = "Out of memory: Quellor stopped. A file whose change had begun keeps its undo record.";
}  // namespace

int RunQuellorApplication() {
    using vcl::Application;
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const vcl::Exception& exception) {
        Application->ShowException(exception);
    } catch (const std::bad_alloc&) {
        // Unwound to here, what the window held is freed: enough to say why it went.
        Application->ShowException(vcl::Exception(kOutOfMemory));
        return 1;
    }
    return 0;
}

}  // namespace quellor
