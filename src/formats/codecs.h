#pragma once
// One registration function per codec file; format_list.cpp calls them in table order.
#include "formats/format_registry.h"

namespace orv {

void RegisterBMPFormats(TFormatLists& lists);
void RegisterJPEGFormats(TFormatLists& lists);
void RegisterPNGFormats(TFormatLists& lists);
void RegisterPCXFormats(TFormatLists& lists);
void RegisterPNMFormats(TFormatLists& lists);
void RegisterTGAFormats(TFormatLists& lists);
void RegisterTIFFFormats(TFormatLists& lists);
void RegisterGIFFormats(TFormatLists& lists);
void RegisterICOFormats(TFormatLists& lists);
void RegisterWebPFormats(TFormatLists& lists);
void RegisterHEIFFormats(TFormatLists& lists);

// Every built-in codec, in the order of the format tables.
void RegisterBuiltInFormats(TFormatLists& lists);

}  // namespace orv
