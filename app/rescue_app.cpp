#include "app/rescue_app.h"

#include <vcl.h>

#include "app/state_folder.h"
#include "ui/rescue_form.h"

namespace quellor {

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
    }
    return 0;
}

}  // namespace quellor
