#pragma once
// The main tool bar's icons: the desktop's icon theme where it has the name, else a small
// drawing of our own, so the bar looks the same with any theme or none.
#include <QIcon>

namespace orv {

enum class TToolGlyph {
  Previous,
  Next,
  SlideShow,
  Move,
  Editor,
  Albums,
  Converter,
  Search,
  Thumbnails,
  ContactSheet,
  Colour,
  AutoZoom,
  Copy,
};

// The theme's icon `themeName`, or the glyph drawn at the tool bar's sizes.
QIcon ToolIcon(const char* themeName, TToolGlyph glyph);

}  // namespace orv
