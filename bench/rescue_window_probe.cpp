// The rescue window on a card, measured in its own process on a real X display: from
// the moment the folder is opened until the list is complete (every clip read and
// every donor ranked), the first row's arrival, the longest stretch the window's event
// loop spent in one round of events (the time it could not answer), and the process's
// peak resident memory. Prints one line of figures.
// Usage: rescue_window_probe FOLDER   (needs a display)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <vcl.h>

#include "ui/rescue_form.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rescue_window_probe FOLDER\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    using vcl::Application;
    vcl::String problem;
    if (!vcl::TApplication::DisplayAvailable(problem)) {
        std::fprintf(stderr, "rescue_window_probe: %s\n", problem.c_str());
        return 1;
    }
    Application->Initialize();
    TRescueForm* form = nullptr;
    Application->CreateForm(&form);
    form->Show();
    for (int i = 0; i < 20; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // A camera's card keeps its clips in subfolders (DCIM/100CAM, ...).
    form->SubfoldersCheck->SetChecked(true);
    const auto start = Clock::now();
    form->OpenPaths({argv[1]});
    double longest = 0, firstRow = -1;
    // The loop a window runs, with a short wait for events between rounds; each round
    // is timed from the moment it starts handling what arrived.
    while (form->Busy() || form->MapPending()) {
        const auto round = Clock::now();
        Application->ProcessMessages();
        const auto done = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(done - round).count());
        if (firstRow < 0 && !form->Rows().empty()) firstRow = std::chrono::duration<double, std::milli>(done - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double complete = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const std::size_t rows = form->Rows().size();
    delete form;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("clips %zu list_complete_ms %.0f first_row_ms %.0f longest_block_ms %.1f peak_rss_kib %ld\n", rows,
                complete, firstRow, longest, usage.ru_maxrss);
    return 0;
}
