#include "QuellorApp.h"

#include <vcl.h>

#include "Unit1.h"

namespace quellor {

int RunQuellorApplication() {
    try {
        Application->Initialize();
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(exception);
    }
    return 0;
}

}  // namespace quellor
