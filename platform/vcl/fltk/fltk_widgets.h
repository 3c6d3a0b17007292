// The FLTK backend's widget classes, visible to the backend and to tests that look at
// the live widgets. Nothing outside platform/vcl and tests includes this.
#ifndef QUELLOR_VCL_FLTK_PEERS_H
#define QUELLOR_VCL_FLTK_PEERS_H

#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include "backend.h"

namespace vcl::fltk {

// The toolkit widget behind a control's or form's peer.
Fl_Widget* WidgetOf(const backend::ControlPeer& peer);
Fl_Window* WindowOf(const backend::FormPeer& peer);

}  // namespace vcl::fltk

#endif
