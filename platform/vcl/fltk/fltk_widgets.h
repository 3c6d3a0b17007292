// The FLTK widgets behind peers, for the FLTK backend's own tests (fonts, box types,
// keys, the clipboard). Only platform/vcl/fltk and those tests include FLTK headers.
#ifndef QUELLOR_VCL_FLTK_WIDGETS_H
#define QUELLOR_VCL_FLTK_WIDGETS_H

#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include "platform/vcl/src/backend.h"

namespace vcl::fltk {

// The toolkit widget behind a control's or form's peer; null for another backend's.
Fl_Widget* WidgetOf(const backend::ControlPeer& peer);
Fl_Window* WindowOf(const backend::FormPeer& peer);

}  // namespace vcl::fltk

#endif
