// The FLTK widget behind a path field (TEdit).
#ifndef QUELLOR_VCL_FLTK_PATH_FIELD_H
#define QUELLOR_VCL_FLTK_PATH_FIELD_H

#include <FL/Fl_Input.H>

#include <cstddef>

namespace vcl::fltk {

// An Fl_Input that pastes (Ctrl+V, Shift+Insert, the middle button) through a bounded
// selection read of its own: FLTK 1.3's X11 selection receive crashes on a selection of
// a few megabytes. A text longer than any path can be (kMaxPasteBytes, the longest
// path Windows takes) is refused with a beep and the field stays as it was.
class PathField final : public Fl_Input {
public:
    static constexpr std::size_t kMaxPasteBytes = 32767;

    PathField();
    int handle(int event) override;

private:
    // 0: the primary selection (middle button), 1: the clipboard.
    void pasteFrom(int clipboard);
};

}  // namespace vcl::fltk

#endif
