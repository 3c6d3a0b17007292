// The FLTK widget behind a path field (TEdit).
#ifndef QUELLOR_VCL_FLTK_PATH_FIELD_H
#define QUELLOR_VCL_FLTK_PATH_FIELD_H

#include <FL/Fl_Input.H>

namespace vcl::fltk {

class PathField final : public Fl_Input {
public:
    PathField();
};

}  // namespace vcl::fltk

#endif
