// Shared between the files of the presentation buffer.
#pragma once

#include "platform/present_buffer.h"

namespace lumo {

void present_set_error(const char* text);
bool present_has_error();
void present_clear_error();

// Uploads the rectangle (picture pixels, already clipped) of the buffer's own
// memory to its texture.
bool present_upload(PresentBuffer* buffer, const PresentRect& rect);

}  // namespace lumo
