// vcl: our class library, the classes the windows are written against
// (`#include <vcl.h>`), one header per concept below.
//
// Toolkit-neutral: no toolkit type appears in these headers. Every control talks to its
// on-screen counterpart through the backend seam (platform/vcl/src/backend.h); CMake
// links one backend: FLTK on X11 (platform/vcl/fltk), native controls on Windows
// (platform/vcl/win32).
#ifndef QUELLOR_VCL_H
#define QUELLOR_VCL_H

#include <vcl/check_box.h>
#include <vcl/classes.h>
#include <vcl/controls.h>
#include <vcl/dialogs.h>
#include <vcl/forms.h>
#include <vcl/graphics.h>
#include <vcl/label.h>
#include <vcl/list_view.h>
#include <vcl/paint_box.h>
#include <vcl/progress_bar.h>
#include <vcl/status_bar.h>
#include <vcl/system.h>
#include <vcl/threads.h>

#endif
