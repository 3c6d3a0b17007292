// What forms, controls and the application keep from vcl's users but share within the
// library and with its tests: the peers, and the form's placement of its controls.
#ifndef QUELLOR_VCL_INTERNAL_ACCESS_H
#define QUELLOR_VCL_INTERNAL_ACCESS_H

#include <vcl.h>

#include "platform/vcl/src/backend.h"

namespace vcl {

class InternalAccess {
public:
    // Null before the control is on a form.
    static backend::ControlPeer* Peer(const TControl& control) { return control.peer_.get(); }
    static backend::FormPeer* Peer(const TForm& form) { return form.peer_.get(); }

    static void ApplyToPeer(TControl& control) { control.applyToPeer(); }
    static void Place(TForm& form, TControl& control) { form.placeControl(control); }
    static void ApplyTabOrder(TForm& form) { form.applyTabOrder(); }
    // A form going away stops being the main form.
    static void Forget(TApplication& application, const TForm& form) {
        if (application.mainForm_ == &form) application.mainForm_ = nullptr;
    }
};

}  // namespace vcl

#endif
