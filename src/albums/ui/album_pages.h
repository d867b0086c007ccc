#pragma once
// An album's pages drawn through the print preview component: one frame per entry, the
// picture fitted into its frame inside the border, the caption under it.
#include <functional>
#include <string>

#include "albums/album_file.h"
#include "albums/album_layout.h"

namespace orv {

class TPreviewPrinter;

struct TAlbumPageHooks {
  // Before entry `index` is drawn (status texts); after it (progress, pending events). Return
  // false from `afterEntry` to stop building.
  std::function<void(int index)> beforeEntry;
  std::function<bool(int index)> afterEntry;
  // An entry that could not be loaded or drawn: "Can't load graphic file " + path.
  std::function<void(const std::string& message)> onError;
};

// Begins a document on `printer`, draws the album's entries frame by frame with a new page
// whenever one is full, and ends the document. Entries after a stop are left out.
void BuildAlbumPages(TPreviewPrinter& printer, const TAlbum& album, const TAlbumPageHooks& hooks);

// Draws one entry into `frame` of the current page; raises when its picture cannot be read.
void DrawAlbumEntry(TPreviewPrinter& printer, const TFrameRect& frame, const TAlbum& album,
                    const TAlbumEntry& entry);

}  // namespace orv
