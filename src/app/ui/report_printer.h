#pragma once
// "Print Directory Listings": the main list as a table through the print preview component,
// one row per file in the list's order under a bold caption row repeated on every page.
#include <QString>

class QTreeWidget;

namespace orv {

class TPreviewPrinter;

// Sets the report's page texts and fonts on `printer` (the folder as the header, "Orvella
// Directory Report" as the footer on the left, "Page %d" at the bottom right) and draws `list`
// into a new document.
void BuildDirectoryReport(TPreviewPrinter& printer, const QTreeWidget& list, const QString& folder);

}  // namespace orv
