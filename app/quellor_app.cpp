#include "app/quellor_app.h"

#include <vcl.h>

#include "ui/Unit1.h"

namespace quellor {

int RunQuellorApplication() {
    using vcl::Application;
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const vcl::Exception& exception) {
        Application->ShowException(exception);
    }
    return 0;
}

}  // namespace quellor
