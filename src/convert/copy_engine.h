// The copy with an explicit converter set, so that tests can run every kernel
// level on the same picture.
#pragma once

#include <cstdint>

#include "convert/convert.h"
#include "convert/converter_set.h"

namespace lumo {

// As convert_frame, with the converter already chosen; `flags` must already be
// the effective flags.
void copy_with_converter(const ConvertSource& src, const ConverterSet& cs, uint8_t* dest,
                         int32_t pitch, uint32_t dest_height, uint32_t flags, const CopyRect* rect);

}  // namespace lumo
