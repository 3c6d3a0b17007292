#include "app/rescue_app.h"

#include <vcl.h>

#include <new>

#include "app/state_folder.h"
#include "ui/rescue_form.h"

namespace quellor {

namespace {
const char kOutOfMemory[] =
    "Out of memory: Quellor Rescue stopped. A clip whose change had begun keeps its undo record: Undo puts it back.";
}  // namespace

int RunRescueApplication(const std::vector<std::string>& paths) {
    using vcl::Application;
    try {
        Application->Initialize();
        Application->CreateForm(&RescueForm);
        std::string problem;
        RescueForm->UseUndoStore(app::undoStore(problem), problem);
        std::string settingsProblem;
        const std::string settings = app::settingsFile("quellor-rescue", settingsProblem);
        if (!settings.empty()) RescueForm->UseSettings(settings);
        if (!paths.empty()) RescueForm->OpenPaths(paths);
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
