#pragma once
// The cursors the image view shows over its picture: hands for panning, a cross-hair for drawing
// a selection, four arrows for moving it, and the system's size cursors for its handles.
#include <QCursor>

#include "engine/view_selection.h"

namespace orv {

// `fallback` is the picture box's own cursor, returned for vcDefault.
QCursor ViewCursor(TViewCursor which, const QCursor& fallback);

// A magnifying glass, for a view that zooms on a click (hot spot in the middle of the lens).
QCursor MagnifierCursor();

}  // namespace orv
