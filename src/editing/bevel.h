#pragma once
// The 3D bevel frame: rings along the edges of a true-colour image, lightened on the top and left
// and darkened on the bottom and right. The contact sheets use it too.

namespace orv {

class TPixelGraphic;

// Applies `n` rings to a 24-bit image; images of other bit counts are left as they are, since
// their raw values are palette indices, not colours.
void Bevel3D(TPixelGraphic& image, int n);

// The editor's ring count for an image `width` pixels wide: Trunc(width x 0.03).
int BevelRings(int width);

}  // namespace orv
