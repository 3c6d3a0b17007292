// vcl's one event dispatch: both backends run every hook of the program (clicks,
// resizes) through it, so an exception that escapes a handler is shown in a message
// box and never unwinds through the toolkit's frames (pinned by
// FormLoader.AnExceptionFromAHandlerIsShownAndTheWindowStaysOpen on both backends).
#ifndef QUELLOR_VCL_EVENTS_H
#define QUELLOR_VCL_EVENTS_H

#include <vcl.h>

namespace vcl {

template <class Handler>
void Dispatch(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

}  // namespace vcl

#endif
