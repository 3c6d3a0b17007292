#include "platform/vcl/fltk/path_field.h"

namespace vcl::fltk {

PathField::PathField() : Fl_Input(0, 0, 10, 10) {}

}  // namespace vcl::fltk
