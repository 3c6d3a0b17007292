// Scaling and anchoring: where a control goes and how large its font is on a screen
// whose resolution or client size differs from the designed one.
#ifndef QUELLOR_VCL_LAYOUT_H
#define QUELLOR_VCL_LAYOUT_H

#include <utility>

#include <vcl.h>

#include "platform/vcl/src/backend.h"

namespace vcl {

// value * multiplier / divisor, rounded half away from zero, as MulDiv does.
int MulDiv(int value, int multiplier, int divisor);

// The font as a backend draws it, scaled from the designed resolution to the screen's.
backend::FontSpec ToFontSpec(const TFont& font, std::pair<int, int> scale);

// Where an anchored control goes when its parent's client area changes from `designed`
// (the size its distances were taken at) to `now` (width, height). A control anchored on
// both sides of an axis stretches; on one side it keeps its distance to that edge; on
// neither it keeps its centre at the same proportion of the parent.
TBounds AnchoredBounds(const TBounds& designedBounds, TAnchors anchors,
                       std::pair<int, int> designedParentSize, std::pair<int, int> parentSize);

}  // namespace vcl

#endif
